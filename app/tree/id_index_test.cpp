#include "app/tree/id_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace brevane::kit {
namespace {

// Random adds, renumberings and removals against a plain map, with copies
// taken along the way that must not see later changes: removed slots and
// rehashes are where an open-addressing table goes wrong.
TEST(IdIndex, AgreesWithAMapThroughAddsRemovalsAndCopies) {
  std::mt19937 rng(11);
  IdIndex index;
  std::map<std::string, IdIndex::Number> model;
  IdIndex snapshot;
  std::map<std::string, IdIndex::Number> snapshotModel;
  // Copies with a room given: a large one sizes its slots afresh, none
  // keeps them; both then take more ids than their room.
  IdIndex roomy;
  IdIndex tight;
  for (int step = 0; step < 20'000; ++step) {
    // Short and long ids, a small pool so that ids come back after removal.
    const std::string id = (rng() % 2 ? "h:1:" : "h:1:0/file:a-longer-name-") +
                           std::to_string(rng() % 600);
    const auto n = static_cast<IdIndex::Number>(rng() % 1000);
    switch (rng() % 4) {
      case 0:
      case 1:
        EXPECT_EQ(index.tryEmplace(id, n), model.try_emplace(id, n).second);
        break;
      case 2:
        EXPECT_EQ(index.erase(id), model.erase(id) == 1);
        break;
      case 3:
        index.assign(id, n);
        if (auto it = model.find(id); it != model.end()) it->second = n;
        break;
    }
    if (step % 5'000 == 0) {
      snapshot = index;
      snapshotModel = model;
      roomy = IdIndex(index, 3'000);
      tight = IdIndex(index, 0);
    }
  }
  std::map<std::string, IdIndex::Number> grownModel = snapshotModel;
  for (IdIndex::Number n = 0; n < 2'000; ++n) {
    const std::string id = "added:" + std::to_string(n);
    grownModel.emplace(id, n);
    EXPECT_TRUE(roomy.tryEmplace(id, n));
    EXPECT_TRUE(tight.tryEmplace(id, n));
  }
  for (const auto& [index_, want] :
       {std::pair{&index, &model}, std::pair{&snapshot, &snapshotModel},
        std::pair{&roomy, &grownModel}, std::pair{&tight, &grownModel}}) {
    ASSERT_EQ(index_->size(), want->size());
    std::map<std::string, IdIndex::Number> seen;
    for (const auto& [id, n] : *index_) seen.emplace(std::string(id), n);
    EXPECT_EQ(seen, *want);
    // forEach lists what iteration lists, in its order.
    std::vector<IdIndex::value_type> iterated;
    for (const auto& entry : *index_) iterated.push_back(entry);
    std::vector<IdIndex::value_type> listed;
    index_->forEach([&](std::string_view id, IdIndex::Number n) {
      listed.emplace_back(id, n);
    });
    EXPECT_EQ(listed, iterated);
    for (const auto& [id, n] : *want) {
      auto it = index_->find(id);
      ASSERT_NE(it, index_->end()) << id;
      EXPECT_EQ(it->second, n);
    }
  }
  // The bulk lookup gives what find gives, for present and absent ids,
  // removed slots and probe chains included.
  for (const auto& [index_, want] :
       {std::pair{&index, &model}, std::pair{&snapshot, &snapshotModel}}) {
    std::vector<std::string> ids;
    for (int i = 0; i < 700; ++i) {
      ids.push_back("h:1:" + std::to_string(i));
      ids.push_back("h:1:0/file:a-longer-name-" + std::to_string(i));
    }
    std::vector<IdIndex::Number> got(ids.size());
    index_->findMany([&](std::size_t i) -> std::string_view { return ids[i]; },
                     got);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto it = want->find(ids[i]);
      EXPECT_EQ(got[i], it == want->end() ? IdIndex::kMissing : it->second)
          << ids[i];
    }
  }
  std::vector<IdIndex::Number> none(3, 0);
  IdIndex().findMany([](std::size_t) { return std::string_view("x"); }, none);
  EXPECT_EQ(none, std::vector<IdIndex::Number>(3, IdIndex::kMissing));
  EXPECT_FALSE(index.contains("h:1:600"));
  EXPECT_FALSE(IdIndex().contains(""));
}

// A slot shares its bits between the entry's position and the id's hash,
// the split moving as the slots grow: through growth past many sizes, and
// removals and adds in turn at the largest, every id stays found by each
// lookup, and no removed one is.
TEST(IdIndex, FindsEveryIdAsTheSlotsGrow) {
  constexpr IdIndex::Number kIds = 5'000;
  auto idOf = [](IdIndex::Number i) { return "h:" + std::to_string(i); };
  IdIndex index;
  for (IdIndex::Number i = 0; i < kIds; ++i) {
    ASSERT_TRUE(index.tryEmplace(idOf(i), i));
  }
  // Every other id removed and added back, over and over: the removed
  // slots are taken again, and the entries would outgrow their bits in a
  // slot were they not dropped in time.
  for (int round = 0; round < 8; ++round) {
    for (IdIndex::Number i = 0; i < kIds; i += 2) {
      ASSERT_TRUE(index.erase(idOf(i)));
    }
    for (IdIndex::Number i = 0; i < kIds; i += 2) {
      ASSERT_TRUE(index.tryEmplace(idOf(i), i + 1));
    }
  }
  for (IdIndex::Number i = kIds - 100; i < kIds; i += 3) {
    ASSERT_TRUE(index.erase(idOf(i)));
  }
  std::vector<std::string> ids;
  for (IdIndex::Number i = 0; i < kIds + 100; ++i) ids.push_back(idOf(i));
  std::vector<IdIndex::Number> found(ids.size());
  index.findMany([&](std::size_t i) -> std::string_view { return ids[i]; },
                 found);
  for (IdIndex::Number i = 0; i < ids.size(); ++i) {
    const bool gone =
        i >= kIds || (i >= kIds - 100 && (i - kIds + 100) % 3 == 0);
    const IdIndex::Number want = gone ? IdIndex::kMissing : i % 2 ? i : i + 1;
    ASSERT_EQ(found[i], want) << ids[i];
    const auto it = index.find(ids[i]);
    ASSERT_EQ(it == index.end() ? IdIndex::kMissing : it->second, want)
        << ids[i];
  }
}

// Ids are bytes: an empty id and ids that differ only past a NUL byte or
// in their last byte are distinct keys.
TEST(IdIndex, KeysAreBytes) {
  IdIndex index;
  const std::string ids[] = {"",
                             std::string("a\0b", 3),
                             std::string("a\0c", 3),
                             "12345678",
                             "12345679",
                             "123456789"};
  for (IdIndex::Number i = 0; i < std::size(ids); ++i) {
    EXPECT_TRUE(index.tryEmplace(ids[i], i));
  }
  for (IdIndex::Number i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(index.find(ids[i])->second, i);
  }
}

// Every byte counts in the hash, wherever it sits: in a whole word or in
// the tail of a few bytes past the last one.
TEST(IdIndex, EveryByteChangesTheHash) {
  for (std::size_t size = 1; size <= 17; ++size) {
    const std::string id(size, 'a');
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = id;
      other[at] = 'b';
      EXPECT_NE(hashId(id), hashId(other)) << at << " of " << size;
    }
  }
}

}  // namespace
}  // namespace brevane::kit
