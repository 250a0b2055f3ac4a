#include "app/tree/node_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace brevane::kit {
namespace {

using Number = NodeTable::Number;

// Nodes "n0" .. "n<count-1>", node i the parent of 2i+1 and 2i+2, filled in
// number order.
NodeTable heap(std::size_t count) {
  NodeTable t;
  for (std::size_t i = 0; i < count; ++i) {
    VNode node("n" + std::to_string(i), "x", std::nullopt, {1});
    for (std::size_t k : {2 * i + 1, 2 * i + 2}) {
      if (k < count) node.kids.push_back("n" + std::to_string(k));
    }
    t.insert(std::move(node));
  }
  return t;
}

// A node added for filling in place takes the next number; a taken id
// changes nothing; a copy sharing the index does not see the new id.
TEST(NodeTableAddNew, AddsOnlyAFreeId) {
  NodeTable t = heap(3);
  const NodeTable copy = t;
  const std::optional<Number> n = t.addNew("n9");
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 3u);
  EXPECT_EQ(t[*n].id, "n9");
  EXPECT_EQ(t.number("n9"), n);
  EXPECT_FALSE(t.addNew("n1").has_value());
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1], copy[1]);
  EXPECT_FALSE(copy.contains("n9"));
  EXPECT_EQ(copy.size(), 3u);
}

// Every removal pattern keeps each other node findable under its id, with
// its number where no gap needed it, reports each node's number in the
// copy, and leaves the source as it was: in a table of several blocks,
// gaps in one block, in several, and only in the last. A caller's own copy
// of each node goes where the plain copy goes.
TEST(NodeTableWithout, KeepsTheRestFindable) {
  const std::size_t count = 150;
  const NodeTable source = heap(count);
  std::vector<std::vector<std::size_t>> cases = {{},
                                                 {0},
                                                 {39},
                                                 {3, 4, 5},
                                                 {36, 37, 38, 39},
                                                 {0, 10, 20, 30, 38},
                                                 {70},
                                                 {64, 127, 149},
                                                 {149}};
  std::vector<std::size_t> all(count);
  for (std::size_t i = 0; i < count; ++i) all[i] = i;
  cases.push_back(all);
  for (const std::vector<std::size_t>& goes : cases) {
    std::vector<char> gone(count, 0);
    for (std::size_t n : goes) gone[n] = 1;
    std::vector<Number> numbering;
    NodeTable t = source.without(gone, 4, &numbering);
    ASSERT_EQ(t.size(), count - goes.size());
    ASSERT_EQ(numbering.size(), count);
    for (Number n = 0; n < count; ++n) {
      const SharedText& id = source[n].id;
      const std::optional<Number> now = t.number(id);
      EXPECT_EQ(numbering[n], now.value_or(NodeTable::kMissing)) << id;
      if (gone[n]) {
        EXPECT_FALSE(now.has_value()) << id;
        continue;
      }
      ASSERT_TRUE(now.has_value()) << id;
      EXPECT_EQ(t[*now], source[n]);
      if (n < t.size()) {
        EXPECT_EQ(*now, n) << id;
      }
    }
    // Made by the caller, each node comes from its own number, and lands
    // where the plain copy put it.
    std::vector<Number> madeNumbering;
    const NodeTable made = source.without(
        gone, 4, &madeNumbering,
        [](std::vector<VNode>& into, const VNode& node, Number n) {
          into.push_back(node);
          into.back().a = {static_cast<double>(n)};
        });
    EXPECT_EQ(madeNumbering, numbering);
    ASSERT_EQ(made.size(), t.size());
    for (Number n = 0; n < count; ++n) {
      if (gone[n]) continue;
      const VNode& node = made[numbering[n]];
      EXPECT_EQ(node.id, source[n].id);
      EXPECT_EQ(made.number(node.id), numbering[n]);
      EXPECT_EQ(node.a, Sizes{static_cast<double>(n)}) << node.id;
    }
    // The copy changes on its own.
    t.insert(VNode("new", "x", std::nullopt, {1}));
    EXPECT_EQ(source.size(), count);
    EXPECT_FALSE(source.contains("new"));
    for (Number n = 0; n < count; ++n)
      EXPECT_EQ(source.number(source[n].id), n);
  }
  // Marks stop where the given list does: the nodes past it stay.
  const NodeTable shorter = source.without(std::vector<char>{0, 1}, 0);
  EXPECT_EQ(shorter.size(), count - 1);
  EXPECT_FALSE(shorter.contains(source[1].id));
}

// Copies share their nodes until one changes: each change, made on a copy
// and on a table built afresh, gives equal tables and leaves the source
// as it was, at the start, the middle and the end of a table of several
// blocks whose last block is partly filled.
TEST(NodeTableCopy, ChangesOnlyTheCopy) {
  const std::size_t count = 150;
  const NodeTable fresh = heap(count);
  using Change = void (*)(NodeTable&);
  const std::vector<std::pair<const char*, Change>> changes = {
      {"edit first", [](NodeTable& t) { t.edit(0).name = "y"; }},
      {"edit middle", [](NodeTable& t) { t.findToEdit("n70")->a = {2}; }},
      {"edit last", [](NodeTable& t) { t.edit(149).kids.push_back("n0"); }},
      {"erase middle", [](NodeTable& t) { t.erase("n64"); }},
      {"erase last", [](NodeTable& t) { t.erase("n149"); }},
      {"erase a block's last",
       [](NodeTable& t) {
         for (int i = 149; i >= 128; --i) t.erase("n" + std::to_string(i));
       }},
      {"add", [](NodeTable& t) { t.addNew("new"); }},
      {"replace",
       [](NodeTable& t) { t.insert(VNode("n3", "z", std::nullopt, {5})); }},
      {"without",
       [](NodeTable& t) {
         std::vector<char> gone(150, 0);
         for (std::size_t n : {1, 63, 64, 100, 140}) gone[n] = 1;
         t = t.without(gone, 0);
         t.edit(1).name = "moved in";
       }},
  };
  for (const auto& [what, change] : changes) {
    const NodeTable source = heap(count);
    NodeTable copy = source;
    change(copy);
    NodeTable alone = heap(count);
    change(alone);
    EXPECT_EQ(copy, alone) << what;
    EXPECT_EQ(source, fresh) << what;
    for (Number n = 0; n < copy.size(); ++n) {
      EXPECT_EQ(copy.number(copy[n].id), n) << what;
    }
    // The copy changed again: the source still holds what it held.
    if (!copy.empty()) copy.edit(0).name = "changed";
    EXPECT_EQ(source, fresh) << what;
  }
}

// Guesses, good or bad, never change the answer; only ids the table lacks
// get kMissing.
TEST(NodeTableKidNumbers, GuessesNeverChangeTheAnswer) {
  NodeTable t = heap(31);
  t.findToEdit("n3")->kids.push_back("absent");
  t.findToEdit("n5")->kids.insert(t.findToEdit("n5")->kids.begin(),
                                  "absent too");
  const NodeTable::KidNumbers want = t.kidNumbers();
  EXPECT_EQ(want.of(3).back(), NodeTable::kMissing);
  EXPECT_EQ(want.of(5).front(), NodeTable::kMissing);

  // Links as a finish leaves them: kids in order, missing ones left out.
  std::vector<Number> start{0};
  std::vector<Number> kids;
  for (Number n = 0; n < t.size(); ++n) {
    for (Number k : want.of(n)) {
      if (k != NodeTable::kMissing) kids.push_back(k);
    }
    start.push_back(static_cast<Number>(kids.size()));
  }
  std::vector<Number> reversed(kids.rbegin(), kids.rend());
  std::vector<Number> wild(kids.size(), 9'999);
  std::vector<Number> shortStart(start.begin(), start.begin() + 10);
  std::vector<Number> badStart(start.size(), 1'000);
  badStart[0] = 5;
  const struct {
    const char* what;
    std::span<const Number> start;
    std::span<const Number> kids;
  } cases[] = {
      {"none", {}, {}},
      {"right", start, kids},
      {"reversed", start, reversed},
      {"out of range numbers", start, wild},
      {"too short a start", shortStart, kids},
      {"starts past the kids", badStart, kids},
  };
  for (const auto& c : cases) {
    const NodeTable::KidNumbers got = t.kidNumbers(c.start, c.kids);
    EXPECT_EQ(got.start, want.start) << c.what;
    EXPECT_EQ(got.at, want.at) << c.what;
  }
}

// Lists in number order, with gaps, out of order and with ids the table
// lacks all give what a lookup per id gives.
TEST(NodeTableNumbersAlong, AgreesWithLookups) {
  const NodeTable t = heap(300);
  std::vector<std::string> inOrder;
  for (Number n = 0; n < t.size(); ++n) inOrder.push_back(t[n].id);
  std::vector<std::string> gaps;
  for (std::size_t i = 0; i < inOrder.size(); ++i) {
    if (i % 50 >= 10) gaps.push_back(inOrder[i]);
    if (i % 70 == 0) gaps.push_back("missing " + std::to_string(i));
  }
  std::vector<std::string> shuffled = inOrder;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  std::vector<std::string> reversed(inOrder.rbegin(), inOrder.rend());
  for (const std::vector<std::string>& ids :
       {inOrder, gaps, shuffled, reversed, std::vector<std::string>{}}) {
    EXPECT_THAT(t.numbersAlong(ids),
                ::testing::ElementsAreArray(t.numbers(ids)));
  }
}

}  // namespace
}  // namespace brevane::kit
