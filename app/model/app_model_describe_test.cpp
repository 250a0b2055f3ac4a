// The texts about nodes over the small two-scan tree (compared with its
// first stop), without an engine.
#include <gtest/gtest.h>

#include <limits>

#include "app/model/testing/chart_fixture.h"
#include "app/tree/test_trees.h"

namespace brevane::model {
namespace {

using testing::ChartModel;

TEST(NoteChangeTest, FromOneHundredMegabytesAndInWholeBytes) {
  constexpr double kHuge = std::numeric_limits<double>::max();
  const struct {
    double before, now, unit;
    bool unsure;
    std::optional<std::string> want;
  } cases[] = {
      {1e9, 1e9 + 99'999'999, 1, false, std::nullopt},
      {1e9, 1e9 + 100'000'000, 1, false, "+100 MB (24h)"},
      {1e9, 1e9 - 100'000'000, 1, false, "\u2212100 MB (24h)"},
      {1e9, 1.1e9, 1, true,
       "+100 MB (24h), approximate until the next full scan"},
      // Sizes beyond the 64-bit range still give a text.
      {0, kHuge, 1, false, "+9.2 EB (24h)"},
      {0, 1e9, kHuge, false, "+9.2 EB (24h)"},
  };
  for (const auto& c : cases) {
    kit::testing::Builder b("r");
    kit::VNode& node = b.add("r", std::nullopt, {c.before, c.now});
    // Index 0 is the compared first stop. The mark is set before finished() makes the tree.
    if (c.unsure) node.unsure = {0};
    kit::VTree tree = b.finished();
    // The unit multiplies the change before the threshold is applied. In the last case 1e9 times
    // the largest double is infinity, which clamps to the 64-bit maximum of about 9.22e18 bytes
    // and reads as 9.2 EB.
    tree.unit = c.unit;
    ChartModel m(tree);
    EXPECT_EQ(m->noteChange(tree["r"]), c.want) << c.now;
  }
}

// Nothing compared (one stop) or a scan move running: the growth since the
// last saved scan, by the same threshold.
TEST(NoteChangeTest, WithoutACompareStopTheGrowthSinceTheLastScan) {
  kit::testing::Builder b("r");
  b.add("r", std::nullopt, {1e9, 1e9, 2e9});
  const kit::VTree tree = b.finished();
  ChartModel m(tree);
  // A single stop leaves nothing to compare with, so noteChange takes its second branch.
  m->setStops({Stop::now()});
  // Halfway between the second and third values: half of the 1e9 growth is 500 MB.
  m->setT(1.5);
  EXPECT_EQ(m->noteChange(tree["r"]), "+500 MB");
  // A twentieth of the same growth is 50 MB, below the 100 MB threshold.
  m->setT(1.05);
  EXPECT_EQ(m->noteChange(tree["r"]), std::nullopt);
  ChartModel none(std::nullopt);
  EXPECT_EQ(none->noteChange(tree["r"]), std::nullopt);
}

TEST(DescribeTest, NamesSizeAndChangeAgainstTheComparedStop) {
  ChartModel m;
  EXPECT_EQ(m->describe("a"), "a, 1.2 GB, +700 MB (24h)");
  EXPECT_EQ(m->describe("nowhere"), "");
  // The compared stop is still there; the scan move alone removes the change from the text.
  m->setScanMove(ScanMove{});
  EXPECT_EQ(m->describe("a"), "a, 1.2 GB");
  ChartModel none(std::nullopt);
  EXPECT_EQ(none->describe("a"), "");
}

TEST(DescribeTest, ARowOfTheDiskViewGetsItsNote) {
  kit::testing::Builder b("disk");
  b.add("disk", std::nullopt, {2e9, 2e9}).role = kit::DiskRole::volume;
  b.add("free", "disk", {1e9, 1e9}).role = kit::DiskRole::free;
  ChartModel m(b.finished());
  // The general text would begin with the name and a comma. Only its absence is checked, so the
  // wording of the note can change freely.
  EXPECT_FALSE(m->describe("free").starts_with("free, "));
}

TEST(CrumbItemsTest, AboveTheRootThenDownToTheFocus) {
  const kit::Breadcrumb up{"9:1", "Users", std::nullopt, std::nullopt};
  using Item = AppModel::CrumbItem;
  // A crumb inside the tree has an empty first field and its id as both following fields, since
  // these test trees name nodes by id.
  const auto crumb = [](std::string id) {
    return kit::Breadcrumb{"", id, id, std::nullopt};
  };
  const struct {
    bool withTree;
    std::string focus;
    std::vector<Item> want;
  } cases[] = {
      {true,
       "a1",
       {{up, false},
        {crumb("r"), false},
        {crumb("a"), false},
        {crumb("a1"), true}}},
      {true, "r", {{up, false}, {crumb("r"), true}}},
      {true, "folded away", {{up, false}}},
      {false, "r", {{up, false}}},
  };
  for (const auto& c : cases) {
    ChartModel m(c.withTree ? std::optional(testing::TwoScans())
                            : std::nullopt);
    m->setAbove({up});
    // "folded away" names no node of the tree, so only the crumb above is left and it is not
    // marked current.
    m->setFocusID(c.focus);
    EXPECT_EQ(m->crumbItems(), c.want) << c.focus;
  }
}

}  // namespace
}  // namespace brevane::model
