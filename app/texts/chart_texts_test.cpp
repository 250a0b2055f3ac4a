/*
 * Checks the texts word for word on small trees made by the test builder. The label and age tests
 * use single nodes; the description tests share a fixture whose tree, reference date and present
 * time are fixed, and edit its nodes between expectations. Such edits stay in force until the test
 * ends, so the order of the steps within a test matters.
 */
#include "app/texts/chart_texts.h"

#include <gtest/gtest.h>

#include "app/format/finite_seconds.h"
#include "app/tree/test_trees.h"

namespace brevane::kit {
namespace {

using testing::sized;

using testing::Builder;

// Gives a node with a size of 0 that is flagged as unmeasured, so a label of "0 B" would show that
// the flag was ignored.
VNode unmeasuredBecause(std::optional<std::string> why) {
  VNode node = sized({0});
  node.unmeasured = true;
  node.facts.edit().why = std::move(why);
  return node;
}

TEST(ChartTexts, SizeLabel) {
  struct Case {
    VNode node;
    double t;
    double unit;
    std::string want;
  } cases[] = {
      {sized({1000, 3000}), 0.5, 1000, "2 MB"},
      {sized({1000, 3000}), 9, 1, "3 KB"},  // t beyond the last generation
      {sized({-5}), 0, 1, "0 B"},
      {unmeasuredBecause("excluded"), 0, 1, "excluded"},
      {unmeasuredBecause("no access"), 0, 1, "not measured"},
      {unmeasuredBecause(std::nullopt), 0, 1, "not measured"},
  };
  // In the first case, halfway between 1000 and 3000 is 2000, and 2000 units of 1000 bytes are 2
  // MB. The negative size has to read as zero.
  for (const Case& c : cases) {
    EXPECT_EQ(Instrument::sizeLabel(c.node, c.t, c.unit), c.want);
  }
}

TEST(ChartTexts, MeasuredAge) {
  VNode node = sized({1});
  EXPECT_EQ(Instrument::measuredAge(node, 1000), std::nullopt);
  node.facts.edit().measuredAt = 1000;
  // 7200 seconds after the measurement make 2 hours.
  EXPECT_EQ(Instrument::measuredAge(node, 1000 + 7200), "measured 2 h ago");
  // A clock that went back reads as no time at all.
  EXPECT_EQ(Instrument::measuredAge(node, 10), "measured under a minute ago");
}

// Root "r" with one folder "d": 1 GB a day ago, 1.1 GB now, in units of
// 1 MB.
struct Described : ::testing::Test {
  // Generation 0 is the older size and generation 1 the present one. With the unit of 1e6, the
  // stored 1100 stands for 1.1 GB.
  Described() {
    Builder b("r");
    b.add("r", std::nullopt, {2000, 2000});
    b.add("d", "r", {1000, 1100});
    b.add("u", "r", {0, 0});
    tree = b.finished();
    tree.unit = 1e6;
  }
  // Gives access for editing; id must be in the tree, as the result is dereferenced unchecked.
  VNode& node(const std::string& id) { return *tree.nodes.findToEdit(id); }
  // The present time is fixed at 5000 seconds, so ages in the tests are written relative to it.
  std::string describe(const std::string& id, std::optional<int> against,
                       double t = 1) {
    return Instrument::describe(tree, id, t, against, at, "24h ago", 5000,
                                *Calendar::named("UTC"));
  }
  VTree tree;
  // Wed 1 Jan 2025 14:05 UTC.
  std::optional<DateTime> at = DateAt(1735740300);
};

TEST_F(Described, ChangeFromAHundredMegabytes) {
  EXPECT_EQ(describe("missing", 0), "");
  EXPECT_EQ(describe("d", std::nullopt), "d, 1.1 GB");
  // Exactly 100 MB is shown; the label loses its " ago".
  EXPECT_EQ(describe("d", 0), "d, 1.1 GB, +100 MB since Wed 14:05 (24h)");
  // Halfway to now only 50 MB has changed.
  EXPECT_EQ(describe("d", 0, 0.5), "d, 1.1 GB");
  // A generation outside the sizes compares with nothing.
  EXPECT_EQ(describe("d", 2), "d, 1.1 GB");
  EXPECT_EQ(describe("d", -1), "d, 1.1 GB");
  // Marks generation 0, the one compared against, as unsure, which adds the closing remark.
  node("d").unsure = {0};
  EXPECT_EQ(describe("d", 0),
            "d, 1.1 GB, +100 MB since Wed 14:05 (24h), approximate until the "
            "next full scan");
  // Swapping the sizes makes the change 1000 - 1100 = -100 units, which is written with a true
  // minus sign. The mark on generation 0 is still set, so the remark stays.
  node("d").a = {1100, 1000};
  // Without a date the "since" part goes and the label alone remains.
  at.reset();
  EXPECT_EQ(describe("d", 0),
            "d, 1 GB, \u2212100 MB (24h), approximate until the next full "
            "scan");
}

TEST_F(Described, SharedAndAgeAfterTheChange) {
  node("d").xs = 5000;  // more than the folder: all of it is shared
  node("d").facts.edit().measuredAt = 5000 - 300;
  EXPECT_EQ(describe("d", 0),
            "d, 1.1 GB, +100 MB since Wed 14:05 (24h), 1.1 GB shared with "
            "other folders, measured 5 min ago");
  // One unit is 1 MB. With no generation to compare against, the shared part follows the size
  // directly.
  node("d").xs = 1;
  EXPECT_EQ(describe("d", std::nullopt),
            "d, 1.1 GB, 1 MB shared with other folders, measured 5 min ago");
}

TEST_F(Described, UnmeasuredSaysWhyAndNothingElse) {
  node("u").unmeasured = true;
  // The shared size and the measured time are set to show that an unmeasured node mentions
  // neither.
  node("u").xs = 10;
  node("u").facts.edit().measuredAt = 0;
  node("u").facts.edit().why = "no access";
  EXPECT_EQ(describe("u", 0), "u, not measured (no access)");
  // Now the label itself gives the reason, so no brackets follow.
  node("u").facts.edit().why = "excluded";
  EXPECT_EQ(describe("u", 0), "u, excluded");
  node("u").facts.edit().why.reset();
  EXPECT_EQ(describe("u", 0), "u, not measured");
}

TEST(ChartTexts, SummaryListsTheFirstFourRealChildren) {
  Builder b("r");
  b.add("r", std::nullopt, {100});
  // Five children of 10 in a root of 100 leave 50 for the remainder.
  for (const char* id : {"a", "b", "c", "d", "e"}) b.add(id, "r", {10});
  b.add("f", "r", {0});
  VTree tree = b.finished();
  tree.nodes.findToEdit("f")->unmeasured = true;
  tree.nodes.findToEdit("f")->facts.edit().why = "excluded";
  // The remainder sorts last; the fifth child is never listed.
  EXPECT_EQ(Instrument::summary(tree, "r", 0, "rings"),
            "Rings view of r, 100 B. Largest: a 10 B, b 10 B, c 10 B, d 10 B.");
  // Puts the remainder first to show that it is skipped wherever it stands, while an unmeasured
  // folder is listed with its label in place of a size.
  tree.nodes.findToEdit("r")->kids = {"r/rest:", "f", "e"};
  EXPECT_EQ(Instrument::summary(tree, "r", 0, "blocks"),
            "Blocks view of r, 100 B. Largest: f excluded, e 10 B.");
  // With nothing to list, the sentence keeps its frame around an empty list.
  tree.nodes.findToEdit("r")->kids = {"r/rest:"};
  EXPECT_EQ(Instrument::summary(tree, "r", 0, "flame"),
            "Flame view of r, 100 B. Largest: .");
  EXPECT_EQ(Instrument::summary(tree, "nowhere", 0, "flame"),
            "No folder loaded");
  // At this point the remainder is the sole child, and it is not flagged as unmeasured.
  EXPECT_EQ(Instrument::unmeasured(tree, "r"), std::vector<std::string>{});
  // "f" stands before "b" here, so the result must follow the order of kids and not the alphabet.
  tree.nodes.findToEdit("r")->kids = {"a", "f", "b", "e"};
  tree.nodes.findToEdit("b")->unmeasured = true;
  EXPECT_EQ(Instrument::unmeasured(tree, "r"),
            (std::vector<std::string>{"f", "b"}));
}

}  // namespace
}  // namespace brevane::kit
