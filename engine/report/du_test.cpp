#include "report/du.h"

#include <gtest/gtest.h>

#include "report/test_tree.h"

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::WriteTree;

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
    auto dir = index_->Node(0);
    EXPECT_TRUE(dir);
    auto tree = duTree(*index_, 0, depth, top, *dir);
    EXPECT_TRUE(tree) << tree.error().message();
    return tree ? *tree : nlohmann::json();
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
  EXPECT_EQ(printDuRows(t, 0), "");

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
  const std::string text = printDuRows(t, 0);
  EXPECT_NE(text.find("    19.5 KiB     19.5 KiB     19.5 KiB  big.iso\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  deep/\n"), std::string::npos) << "indented";
  EXPECT_NE(text.find("  (non-UTF-8 name)/\n"), std::string::npos) << text;
  EXPECT_TRUE(t["rows"].back()["name"].is_object());  // {"b64": ...}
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

}  // namespace
}  // namespace brevane::report
