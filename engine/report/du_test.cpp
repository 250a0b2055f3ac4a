#include "report/du.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "report/test_tree.h"

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::WriteChain;
using testing::WriteTree;

// What a printer wrote to a memory stream.
template <class Print>
std::string Printed(Print print) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&data, &size);
  Status s = print(f);
  std::fclose(f);
  std::string out(data, size);
  std::free(data);
  EXPECT_TRUE(s) << s.error().message();
  return out;
}

std::string DuJSON(const bvx::Index& index, int depth, std::int64_t top,
                   bool indent = false) {
  return Printed([&](std::FILE* f) -> Status {
    cli::JSONStream out(f, indent);
    if (auto s = streamDuJSON(out, index, 0, depth, top); !s) return s;
    return out.Finish();
  });
}

std::string DuText(const bvx::Index& index, int depth, std::int64_t top) {
  return Printed(
      [&](std::FILE* f) { return writeDuRows(f, index, 0, depth, top); });
}

class DuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = WriteTree(tmp_.path(), "r.bvx", "/r",
                       {{"/r", -1, 4096, {{"big.iso", 20000, 0x5}}, 3000, 1},
                        {"a", 0, 10000},
                        {"deep", 1, 2000},
                        {"bad\xff", 0, 500}});
    index_ = OpenIndex(built_.path);
  }

  nlohmann::json Tree(int depth, std::int64_t top) {
    return nlohmann::json::parse(DuJSON(*index_, depth, top));
  }

  TempDir tmp_;
  testing::Built built_;
  std::optional<bvx::Index> index_;
};

TEST_F(DuTest, Depths) {
  nlohmann::json t = Tree(0, 20);
  EXPECT_FALSE(t.contains("rows"));
  EXPECT_FALSE(t.contains("shared_among_rows"));
  EXPECT_EQ(t["attributed"], 4096 + 20000 + 3000 + 10000 + 2000 + 500);
  EXPECT_EQ(DuText(*index_, 0, 20), "");

  t = Tree(1, 20);
  ASSERT_EQ(t["rows"].size(), 5u);
  EXPECT_EQ(t["rows"][0]["name"], "big.iso");
  EXPECT_EQ(t["rows"][0]["shared"], true);
  EXPECT_EQ(t["rows"][1]["name"], "a");
  EXPECT_FALSE(t["rows"][1].contains("rows")) << "depth 1: not expanded";
  EXPECT_EQ(t["shared_among_rows"], 0);

  t = Tree(2, 20);
  EXPECT_EQ(t["rows"][1]["rows"][0]["name"], "(this directory)");
  EXPECT_EQ(t["rows"][1]["rows"][1]["name"], "deep");
  EXPECT_EQ(t["rows"][1]["rows"][1]["dirs"], 0);
  const std::string text = DuText(*index_, 2, 20);
  EXPECT_NE(text.find("    19.5 KiB     19.5 KiB     19.5 KiB  big.iso\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  deep/\n"), std::string::npos) << "indented";
  EXPECT_NE(text.find("  (non-UTF-8 name)/\n"), std::string::npos) << text;
  EXPECT_TRUE(t["rows"].back()["name"].is_object());  // {"b64": ...}
}

// The stream writes exactly what the whole document would be: keys in
// sorted order, extra members in their place, rows before the members
// that sort after them.
TEST_F(DuTest, StreamMatchesWholeDocument) {
  const nlohmann::json extra = {{"schema", "brevane.du/1"}, {"path", "/r"}};
  const std::string streamed = Printed([&](std::FILE* f) -> Status {
    cli::JSONStream out(f, true);
    if (auto s = streamDuJSON(out, *index_, 0, 3, 20, extra); !s) return s;
    return out.Finish();
  });
  const nlohmann::json whole = nlohmann::json::parse(streamed);
  EXPECT_EQ(streamed, cli::DumpJSON(whole, true) + "\n");
  EXPECT_EQ(whole["schema"], "brevane.du/1");
  EXPECT_EQ(whole["rows"][1]["rows"][1]["kind"], "dir");
}

TEST_F(DuTest, TopZeroGathersEverything) {
  nlohmann::json t = Tree(1, 0);
  ASSERT_EQ(t["rows"].size(), 1u);
  const nlohmann::json& rest = t["rows"][0];
  EXPECT_EQ(rest["kind"], "rest");
  EXPECT_EQ(rest["items"], 5);  // 2 dirs, 1 file, other files, self
  EXPECT_EQ(rest["dirs"], 3);
  EXPECT_EQ(rest["name"], "smaller objects\u2026");
}

// A deep chain expanded to its end: no recursion to overflow the stack,
// and each level written once.
TEST(DuChainTest, DeepChainPrintsEveryLevel) {
  TempDir tmp;
  constexpr int kLevels = 20000;
  bvx::Index index = OpenIndex(WriteChain(tmp.path(), kLevels, 0));
  const std::string doc = DuJSON(index, kLevels, 20);
  std::size_t opened = 0;
  for (std::size_t at = 0;
       (at = doc.find("\"rows\":[", at)) != std::string::npos; ++at) {
    ++opened;
  }
  EXPECT_EQ(opened, static_cast<std::size_t>(kLevels)) << "the last empty";

  // The deepest folder line is at level 3999, its name after the columns'
  // two spaces and two per level: measured line by line, as searching the text
  // for a run of thousands of spaces compares it again at every space.
  const std::string text = DuText(index, 4000, 20);
  std::size_t deepest = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.ends_with(" d/")) {
      const std::string_view before = line.substr(0, line.size() - 2);
      const std::size_t spaces =
          before.size() - (before.find_last_not_of(' ') + 1);
      deepest = std::max(deepest, spaces);
    }
    at = end + 1;
  }
  EXPECT_EQ(deepest, 2 + 2 * 3999u);
}

}  // namespace
}  // namespace brevane::report
