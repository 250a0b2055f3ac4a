#include "report/top.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "report/test_tree.h"
#include "scan/scan.h"
#include "scan/write_index.h"
#include "store/test_index.h"

namespace brevane::report {
namespace {

using testing::OpenIndex;
using testing::TDir;
using testing::WriteTree;

std::vector<std::string> TopPaths(const std::vector<TopEntry>& e) {
  std::vector<std::string> out;
  for (const TopEntry& x : e) out.push_back(x.Path);
  return out;
}

class TopTest : public ::testing::Test {
 protected:
  store::testing::TempDir dir_;

  bvx::Index Write(const std::string& root, const std::vector<TDir>& dirs,
                   const std::string& file = "a.bvx") {
    return OpenIndex(WriteTree(dir_.path(), file, root, dirs).path);
  }
};

TEST_F(TopTest, ParseMetric) {
  EXPECT_EQ(*ParseMetric("naive"), Metric::kNaive);
  EXPECT_EQ(String(*ParseMetric("exclusive")), "exclusive");
  auto bad = ParseMetric("Exclusive");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "unknown metric \"Exclusive\" (attributed, naive or exclusive)");
}

TEST_F(TopTest, NothingAskedNothingRead) {
  bvx::Index index = Write("/r", {{"/r", -1, 0, {}, 100, 1}});
  const Root roots[] = {{&index, "/r", 0}};
  for (int n : {0, -3}) {
    auto top = Top(roots, Metric::kAttributed, n, 0);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->empty());
  }
}

TEST_F(TopTest, RootsBelowMinAndChildlessRoots) {
  bvx::Index a = Write("/a", {{"/a", -1, 0, {}, 100, 1}}, "a.bvx");
  bvx::Index b = Write("/b", {{"/b", -1, 0, {}, 5, 1}}, "b.bvx");
  const Root roots[] = {{&a, "/a", 0}, {&b, "/b", 0}};
  auto top = Top(roots, Metric::kAttributed, 10, 10);
  ASSERT_TRUE(top);
  // /a has no child: never split, whatever room is left.
  EXPECT_EQ(TopPaths(*top), std::vector<std::string>{"/a"});
  EXPECT_EQ((*top)[0].Attributed, 100u);
}

TEST_F(TopTest, DominantChildSplitsItsParent) {
  bvx::Index index =
      Write("/r", {{"/r", -1, 0, {}, 25, 1}, {"kid", 0, 0, {}, 75, 3}});
  const Root roots[] = {{&index, "/r", 0}};
  auto top = Top(roots, Metric::kAttributed, 1, 0);
  ASSERT_TRUE(top);
  EXPECT_EQ(TopPaths(*top), std::vector<std::string>{"/r/kid"});
  top = Top(roots, Metric::kAttributed, 5, 0);
  ASSERT_TRUE(top);
  EXPECT_EQ(TopPaths(*top), (std::vector<std::string>{"/r/kid", "/r/(files)"}));
  EXPECT_TRUE((*top)[1].Synthetic);
  EXPECT_FALSE((*top)[1].Rest);
}

TEST_F(TopTest, EqualSizesLeaveInPathOrderAndRestBelowMinStays) {
  // Under "/": children are "/x", parts "/(files)" and "/(rest)".
  bvx::Index index = Write("/", {{"/", -1, 0, {}, 0, 0},
                                 {"b", 0, 0, {}, 40, 1},
                                 {"a", 0, 0, {}, 40, 1},
                                 {"small", 0, 0, {}, 3, 1}});
  const Root roots[] = {{&index, "/", 0}};
  auto top = Top(roots, Metric::kAttributed, 10, 10);
  ASSERT_TRUE(top);
  EXPECT_EQ(TopPaths(*top), (std::vector<std::string>{"/a", "/b", "/(rest)"}));
  EXPECT_EQ((*top)[2].Attributed, 3u);  // below min, still there
  EXPECT_TRUE((*top)[2].Rest);
  EXPECT_EQ((*top)[2].Dirs, 1u);
}

// A chain of folders 20,000 deep, a large file at its end: each level
// splits into the next. Every level's path used to be kept in full, some
// 800 MB; the path of the bottom comes out whole all the same.
TEST_F(TopTest, ADeepChainSplitsToItsEnd) {
  constexpr int kLevels = 20000;
  bvx::Index index =
      OpenIndex(testing::WriteChain(dir_.path(), kLevels, 1u << 30));
  const Root roots[] = {{&index, "/c", 0}};
  auto top = Top(roots, Metric::kAttributed, 5, 0);
  ASSERT_TRUE(top) << top.error().message();
  ASSERT_FALSE(top->empty());
  std::string bottom = "/c";
  for (int i = 1; i < kLevels; ++i) bottom += "/d";
  EXPECT_EQ((*top)[0].Path, bottom);
  EXPECT_EQ((*top)[0].Attributed, (1u << 30) + 4096);
}

TEST_F(TopTest, ReadErrorsEndTheCall) {
  bvx::Index index = Write("/r", {{"/r", -1, 0, {}, 5, 1}});
  const Root roots[] = {{&index, "/r", 99}};
  EXPECT_FALSE(Top(roots, Metric::kAttributed, 3, 0));
}

TEST_F(TopTest, NaiveFilesPartStopsAtZero) {
  // Children whose naive sizes add up to more than their parent's (each
  // counts a hard link the parent counts once): the files part holds 0
  // instead of wrapping around.
  const std::string path = dir_.path() + "/n.bvx";
  bvx::Meta meta;
  meta.Root = "/r";
  meta.Created = 1;
  auto w = bvx::Writer::Create(path, meta);
  ASSERT_TRUE(w);
  bvx::Dir root;
  root.Name = bvx::AsBytes("/r");
  root.Sub = {100, 100, 2, 1};
  root.DirectAlloc = 40;
  root.DirectLogical = 40;
  root.DirectFiles = 1;
  root.DirectExclusive = 40;
  root.OtherFiles = {40, 40, 1, 40, 40};
  root.SubNaive = 100;
  root.SubExclusive = 100;
  root.ChildCount = 1;
  bvx::Dir kid;
  kid.Name = bvx::AsBytes("kid");
  kid.Sub = {60, 60, 1, 0};
  kid.DirectAlloc = 60;
  kid.DirectLogical = 60;
  kid.DirectFiles = 1;
  kid.DirectExclusive = 60;
  kid.OtherFiles = {60, 60, 1, 160, 60};
  kid.SubNaive = 160;
  kid.SubExclusive = 60;
  ASSERT_TRUE(w->Add(root));
  ASSERT_TRUE(w->Add(kid));
  auto closed = w->Close();
  ASSERT_TRUE(closed) << closed.error().message();
  bvx::Index index = OpenIndex(path);
  const Root roots[] = {{&index, "/r", 0}};
  auto top = Top(roots, Metric::kAttributed, 5, 0);
  ASSERT_TRUE(top) << top.error().message();
  ASSERT_EQ(TopPaths(*top), (std::vector<std::string>{"/r/kid", "/r/(files)"}));
  EXPECT_EQ((*top)[1].Naive, 0u);
}

// ---- real scans ----

void Fill(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string block(4096, 'x');
  for (std::size_t n = 0; n < bytes; n += block.size()) {
    out.write(block.data(),
              static_cast<std::streamsize>(std::min(block.size(), bytes - n)));
  }
}

std::string ScanTo(const std::string& root, const std::string& index,
                   std::vector<std::string> exclude = {}) {
  scan::Options opt;
  opt.Root = root;
  opt.Workers = 2;
  opt.Exclude = std::move(exclude);
  auto res = scan::Scan(nullptr, opt);
  EXPECT_TRUE(res) << res.error().message();
  if (!res) std::abort();
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = 1'765'000'000'000'000'000;
  EXPECT_TRUE(scan::WriteIndex(*res, index, meta));
  EXPECT_TRUE(res->Close());
  return index;
}

class TopScanTest : public TopTest {
 protected:
  // tree/a and tree/b share two hard-linked files; tree/c holds its own;
  // tree/a/deep one more level.
  std::string tree_ = dir_.path() + "/tree";
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories(tree_ + "/a/deep");
    fs::create_directories(tree_ + "/b");
    fs::create_directories(tree_ + "/c");
    Fill(tree_ + "/a/shared1", 3 << 20);
    Fill(tree_ + "/a/shared2", 1 << 20);
    fs::create_hard_link(tree_ + "/a/shared1", tree_ + "/b/shared1");
    fs::create_hard_link(tree_ + "/a/shared2", tree_ + "/b/shared2");
    fs::create_hard_link(tree_ + "/a/shared2", tree_ + "/a/deep/again");
    Fill(tree_ + "/a/deep/own", 2 << 20);
    Fill(tree_ + "/b/own", 1 << 20);
    Fill(tree_ + "/c/own", 5 << 20);
    Fill(tree_ + "/top", 64 << 10);
  }
};

TEST_F(TopScanTest, HardLinksBetweenCandidatesAreCountedOnce) {
  bvx::Index index = OpenIndex(ScanTo(tree_, dir_.path() + "/t.bvx"));
  auto root = index.Node(0);
  ASSERT_TRUE(root);
  const Root roots[] = {{&index, tree_, 0}};
  for (Metric by : {Metric::kAttributed, Metric::kExclusive, Metric::kNaive}) {
    auto top = Top(roots, by, 100, 0);
    ASSERT_TRUE(top) << top.error().message();
    std::uint64_t attributed = 0, exclusive = 0;
    for (const TopEntry& e : *top) {
      attributed += e.Attributed;
      exclusive += e.Exclusive;
      // Nothing wrapped below zero.
      EXPECT_LE(e.Naive, root->SubNaive) << e.Path;
      EXPECT_LE(e.Attributed, root->Sub.Alloc) << e.Path;
      for (const TopEntry& o : *top) {
        if (&o == &e || o.Synthetic || e.Synthetic) continue;
        EXPECT_FALSE(Within(o.Path, e.Path)) << o.Path << " in " << e.Path;
      }
    }
    // The entries split the root: the shared blocks once, in attributed
    // sizes at their owner and, ranked by exclusive size, in the rest of
    // the folder that holds both names. (Ranked otherwise, a rest part
    // that is empty under the ranking is left out with its exclusive
    // bytes.)
    EXPECT_EQ(attributed, root->Sub.Alloc) << String(by);
    if (by == Metric::kExclusive) {
      EXPECT_EQ(exclusive, root->SubExclusive);
    }
  }
  // Ranked by exclusive size, a and b free only their own files; the 4 MiB
  // they share is freed only with the tree itself.
  auto top = Top(roots, Metric::kExclusive, 100, 0);
  ASSERT_TRUE(top);
  for (const TopEntry& e : *top) {
    if (e.Path == tree_ + "/b") {
      EXPECT_LT(e.Exclusive, 2u << 20);
    }
    if (e.Path == tree_ + "/(rest)") {
      EXPECT_GE(e.Exclusive, 4u << 20);
    }
  }
}

TEST_F(TopScanTest, NestedRootsAreNotCountedTwice) {
  // The outer scan read tree/c: a root for tree/c adds nothing. A scan that
  // left tree/b out lets the nested root of tree/b fill it.
  bvx::Index outer = OpenIndex(ScanTo(tree_, dir_.path() + "/o.bvx"));
  bvx::Index nested_c = OpenIndex(ScanTo(tree_ + "/c", dir_.path() + "/c.bvx"));
  const Root both[] = {{&outer, tree_, 0}, {&nested_c, tree_ + "/c", 0}};
  auto with = Top(both, Metric::kAttributed, 100, 0);
  auto alone = Top(std::span(both).first(1), Metric::kAttributed, 100, 0);
  ASSERT_TRUE(with);
  ASSERT_TRUE(alone);
  EXPECT_EQ(TopPaths(*with), TopPaths(*alone));
  // The same root listed twice counts once.
  const Root twice[] = {{&outer, tree_, 0}, {&outer, tree_, 0}};
  auto dup = Top(twice, Metric::kAttributed, 100, 0);
  ASSERT_TRUE(dup);
  EXPECT_EQ(TopPaths(*dup), TopPaths(*alone));

  bvx::Index left_out =
      OpenIndex(ScanTo(tree_, dir_.path() + "/l.bvx", {tree_ + "/b"}));
  bvx::Index nested_b = OpenIndex(ScanTo(tree_ + "/b", dir_.path() + "/b.bvx"));
  const Root merged[] = {{&left_out, tree_, 0}, {&nested_b, tree_ + "/b", 0}};
  auto top = Top(merged, Metric::kAttributed, 100, 0);
  ASSERT_TRUE(top);
  std::uint64_t sum = 0;
  for (const TopEntry& e : *top) sum += e.Attributed;
  auto outer_root = left_out.Node(0);
  auto b_root = nested_b.Node(0);
  ASSERT_TRUE(outer_root && b_root);
  EXPECT_EQ(sum, outer_root->Sub.Alloc + b_root->Sub.Alloc);
  EXPECT_NE(std::ranges::count_if(
                *top, [](const TopEntry& e) { return e.Root == 1; }),
            0);
}

}  // namespace
}  // namespace brevane::report
