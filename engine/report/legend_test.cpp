/*
 * Checks the text and JSON printers on small indexes written to a temporary folder. Most tests
 * share the tree of LegendTest; others write their own for odd names or great depth. Output is
 * caught in memory streams, and the streamed JSON is compared with the tree legendJSON builds, so
 * the two cannot drift apart unnoticed.
 */
#include "report/legend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cli/json.h"
#include "report/test_tree.h"

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::TDir;
using testing::WriteTree;

// The text writeLegend prints, through a memory stream.
std::string Legend(const bvx::Index& index, int depth, std::int64_t n) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  EXPECT_NE(f, nullptr);
  auto s = writeLegend(f, index, depth, n);
  EXPECT_TRUE(s) << s.error().message();
  // open_memstream brings buf and len up to date only on a flush or close, so the text may be read
  // only after this. The buffer then belongs to the caller, hence the free below.
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

class LegendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = WriteTree(tmp_.path(), "r.bvx", "/r",
                           {{"/r", -1, 0, {{"f.bin", 1536}}},
                            {"a", 0, 2048},
                            {"b", 1, 1024, {}, 0, 0, bvx::kFlagMountPoint}});
    index_ = OpenIndex(built.path);
  }
  // Declared before index_ and therefore destroyed after it, so the folder outlives the open
  // index.
  TempDir tmp_;
  std::optional<bvx::Index> index_;
};

TEST_F(LegendTest, TextTree) {
  EXPECT_EQ(Legend(*index_, 0, 10), "/r  4.5 KiB\n");
  EXPECT_EQ(Legend(*index_, 1, 10),
            "/r  4.5 KiB\n"
            "   3.0 KiB  a/\n"
            "   1.5 KiB  f.bin\n");
  EXPECT_EQ(Legend(*index_, 2, 10),
            "/r  4.5 KiB\n"
            "   3.0 KiB  a/\n"
            "     2.0 KiB  (this directory)\n"
            "     1.0 KiB  b/\n"
            "   1.5 KiB  f.bin\n");
  // With one row per directory, f.bin falls into the root's rest row. Inside a, its own blocks
  // take the one place and b is merged. A depth beyond the tree's bottom adds nothing.
  EXPECT_EQ(Legend(*index_, 5, 1),
            "/r  4.5 KiB\n"
            "   3.0 KiB  a/\n"
            "     2.0 KiB  (this directory)\n"
            "     1.0 KiB  smaller objects\u2026 (1 item)\n"
            "   1.5 KiB  smaller objects\u2026 (1 item)\n");
}

TEST_F(LegendTest, RootNotTextIsQuoted) {
  // The byte 0xff cannot occur in UTF-8, so the root line shows the path quoted and escaped. The
  // empty root has no rows, whatever the depth.
  auto built = WriteTree(tmp_.path(), "q.bvx", "/bad\xff", {{"/bad\xff"}});
  bvx::Index index = OpenIndex(built.path);
  EXPECT_EQ(Legend(index, 3, 10), "\"/bad\\xff\"  0 B\n");
}

TEST_F(LegendTest, WriteErrorIsReturned) {
  // On Linux this device opens normally but fails each write for lack of space; systems without it
  // skip the test. Such a short text usually fails only at the final flush.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  auto s = writeLegend(full, *index_, 2, 10);
  std::fclose(full);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message().find("write output"), std::string::npos);
}

TEST_F(LegendTest, JSONTree) {
  jsonNode node;
  // At depth 1 the folder a is a node without children. Its zero files are left out, and its dirs
  // of 1 is b alone, without a itself.
  ASSERT_TRUE(legendJSON(*index_, 0, 1, 1, &node));
  EXPECT_EQ(cli::DumpJSON(ToJSON(node)),
            R"({"name":"/r","kind":"dir","alloc":4608,"logical":1536,)"
            R"("naive":4608,"exclusive":4608,"files":1,"dirs":2,"children":[)"
            R"({"name":"a","kind":"dir","alloc":3072,"logical":0,)"
            R"("naive":3072,"exclusive":3072,"dirs":1},)"
            R"({"name":"smaller objects…","kind":"rest","alloc":1536,)"
            R"("logical":1536,"naive":1536,"exclusive":1536,"files":1,)"
            R"("items":1}]})");

  // The same node is used again: legendJSON resets it first, so no children of the earlier call
  // remain.
  ASSERT_TRUE(legendJSON(*index_, 0, 2, 10, &node));
  ASSERT_EQ(node.children.size(), 2u);
  const jsonNode& a = node.children[0];
  ASSERT_EQ(a.children.size(), 2u);
  EXPECT_EQ(a.children[0].kind, "self");
  // A dir row expanded as a node keeps its subtree count and flag names.
  EXPECT_EQ(cli::DumpJSON(ToJSON(a.children[1])),
            R"({"name":"b","kind":"dir","alloc":1024,"logical":0,)"
            R"("naive":1024,"exclusive":1024,"flags":["mountpoint"]})");
  EXPECT_EQ(node.children[1].kind, "file");

  ASSERT_TRUE(legendJSON(*index_, 0, 0, 10, &node));
  EXPECT_TRUE(node.children.empty());
}

// What streamLegendJSON writes for node, through a memory stream.
std::string Streamed(const bvx::Index& index, bvx::NodeID node, int depth,
                     std::int64_t n, bool indent, Status* st) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  EXPECT_NE(f, nullptr);
  cli::JSONStream out(f, indent);
  *st = streamLegendJSON(out, index, node, depth, n);
  // Finish is called only for a complete document; after an error the text stays unfinished.
  if (*st) *st = out.Finish();
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

TEST_F(LegendTest, StreamedJSONTreeIsTheBuiltOne) {
  // Sixteen combinations: depth 0 has no children, depth 5 goes past the bottom, and n of 1 forces
  // rest rows. The streamed document ends in a newline that DumpJSON does not add.
  for (bool indent : {true, false}) {
    for (int depth : {0, 1, 2, 5}) {
      for (std::int64_t n : {1, 10}) {
        jsonNode node;
        ASSERT_TRUE(legendJSON(*index_, 0, depth, n, &node));
        Status st;
        EXPECT_EQ(Streamed(*index_, 0, depth, n, indent, &st),
                  cli::DumpJSON(ToJSON(node), indent) + "\n")
            << "depth " << depth << " n " << n << " indent " << indent;
        EXPECT_TRUE(st);
      }
    }
  }
  Status st;
  Streamed(*index_, 99, 1, 10, true, &st);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "bvx: node out of range");
}

// A deep chain of folders is printed to its bottom, as text and as JSON.
TEST_F(LegendTest, DeepChainPrintsToTheBottom) {
  constexpr int kLevels = 3000;
  std::vector<TDir> dirs;
  dirs.push_back({"/deep"});
  // The root is entry 0, so the folder added in round i has entry i as its parent, which makes one
  // unbranched chain.
  for (int i = 0; i < kLevels; ++i) dirs.push_back({"d", i, 4096});
  auto built = WriteTree(tmp_.path(), "deep.bvx", "/deep", dirs);
  bvx::Index index = OpenIndex(built.path);

  // One level more than there are folders, so that the last folder's own row is printed too. The
  // root has no blocks of its own, which gives 1 + 2 * 3000 = 6001 lines.
  const std::string text = Legend(index, kLevels + 1, 10);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // The root line, then per level a "d/" row and its own blocks.
  EXPECT_EQ(lines, 1u + 2 * kLevels);

  Status st;
  const std::string doc = Streamed(index, 0, kLevels + 1, 10, false, &st);
  ASSERT_TRUE(st) << st.error().message();
  std::size_t nodes = 0;
  for (std::size_t at = doc.find(R"("kind":"dir")"); at != std::string::npos;
       at = doc.find(R"("kind":"dir")", at + 1)) {
    ++nodes;
  }
  // Rows for a folder's own blocks have the kind "self", so only the root and the 3000 folders are
  // counted.
  EXPECT_EQ(nodes, 1u + kLevels);
}

TEST_F(LegendTest, NamesThatAreNotTextNeverFail) {
  // One name holds a control byte; in the other, 0xc3 is followed by "(" instead of the
  // continuation byte UTF-8 demands. Both must come out in the b64 form.
  auto built = WriteTree(tmp_.path(), "n.bvx", "/n",
                         {{"/n", -1, 0, {{"f\x01", 10}}}, {"d\xc3(", 0, 20}});
  bvx::Index index = OpenIndex(built.path);
  jsonNode node;
  ASSERT_TRUE(legendJSON(index, 0, 1, 10, &node));
  const std::string text = cli::DumpJSON(ToJSON(node));
  EXPECT_NE(text.find(R"({"b64":"ZMMo"})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"b64":"ZgE="})"), std::string::npos) << text;
}

TEST_F(LegendTest, NodeErrorReturned) {
  jsonNode node;
  auto s = legendJSON(*index_, 99, 1, 10, &node);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "bvx: node out of range");
  // The node is reset before the lookup fails, so it is left empty.
  EXPECT_TRUE(node.kind.empty());
}

}  // namespace
}  // namespace brevane::report
