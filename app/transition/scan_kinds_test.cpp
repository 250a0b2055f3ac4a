/*
 * Builds Kinds tables from rows of ids with optional kinds and checks what iteration, find, at,
 * equality and clear make of them. kindsOf numbers the ids by row, so a row's place in byNumber is
 * its node's number; listed copies a table into a sorted map, so the checks don't depend on the
 * index's order.
 */
#include "app/transition/scan_kinds.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace brevane::kit::ScanTransition {
namespace {

// A table over ids numbered in the order given; an id listed twice is
// removed from the index before the second listing adds it back, so the
// index holds a dead entry the walk must pass over.
Kinds kindsOf(
    const std::vector<std::pair<std::string, std::optional<Kind>>>& rows) {
  auto index = std::make_shared<IdIndex>();
  std::vector<std::uint8_t> byNumber;
  for (const auto& [id, kind] : rows) {
    // In the first test "c" is numbered 3 and then 4: the byte for newItem stays at place 3, but
    // no id leads there, so only moved is listed.
    if (!index->tryEmplace(id, static_cast<IdIndex::Number>(byNumber.size()))) {
      index->erase(id);
      index->tryEmplace(id, static_cast<IdIndex::Number>(byNumber.size()));
    }
    byNumber.push_back(kind ? static_cast<std::uint8_t>(*kind)
                            : Kinds::kNoKind);
  }
  return Kinds(index, byNumber);
}

std::map<std::string, Kind> listed(const Kinds& kinds) {
  std::map<std::string, Kind> out;
  for (const auto& [id, kind] : kinds) {
    // Without this check the map would drop a repeated entry unseen.
    EXPECT_TRUE(out.emplace(std::string(id), kind).second) << "twice: " << id;
  }
  return out;
}

TEST(ScanKinds, ListsAndFindsOnlyTheIdsWithAKind) {
  const Kinds kinds = kindsOf({{"a", Kind::kept},
                               {"a/rest:", std::nullopt},
                               {"gone:b", Kind::deleted},
                               {"c", Kind::newItem},
                               {"c", Kind::moved}});
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(
      listed(kinds),
      (std::map<std::string, Kind>{
          {"a", Kind::kept}, {"gone:b", Kind::deleted}, {"c", Kind::moved}}));
  EXPECT_EQ(kinds.find("a/rest:"), kinds.end());
  EXPECT_EQ(kinds.find("x"), kinds.end());
  EXPECT_THROW(kinds.at("a/rest:"), std::out_of_range);
  EXPECT_EQ(kinds.find("gone:b")->second, Kind::deleted);
  EXPECT_EQ(kinds.at("c"), Kind::moved);
}

TEST(ScanKinds, EqualWhateverTheNumbersAndEmptyOnceCleared) {
  const Kinds one = kindsOf({{"a", Kind::kept}, {"b", Kind::deleted}});
  // Here "b" is numbered 0 and "a" 2, against 1 and 0 in one.
  EXPECT_EQ(
      one,
      kindsOf({{"b", Kind::deleted}, {"x", std::nullopt}, {"a", Kind::kept}}));
  EXPECT_NE(one, kindsOf({{"a", Kind::kept}, {"b", Kind::moved}}));
  EXPECT_NE(one, kindsOf({{"a", Kind::kept}}));
  Kinds cleared = one;
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  EXPECT_EQ(cleared.begin(), cleared.end());
  EXPECT_EQ(cleared, Kinds());
  // A cleared table has no index, so find must give end() before it looks an id up.
  EXPECT_FALSE(cleared.contains("a"));
}

}  // namespace
}  // namespace brevane::kit::ScanTransition
