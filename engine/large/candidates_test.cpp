#include "large/candidates.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "large/file_heap.h"
#include "large/select.h"
#include "spool/spool_test_util.h"

namespace brevane::large {
namespace {

using spool::testing::TempDir;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::int64_t kBigCap = 256ll << 20;

Row R(std::string name, std::uint64_t alloc, std::uint64_t flags = 0) {
  return Row{std::move(name), alloc, alloc + 7, alloc, alloc / 3, flags};
}

std::vector<std::string> Names(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.Name);
  return out;
}

class CandidatesTest : public ::testing::Test {
 protected:
  std::unique_ptr<candidates> Open(std::int64_t cap = kBigCap) {
    auto store = newCandidates(dir_.path(), cap);
    EXPECT_TRUE(store.has_value()) << store.error().message();
    return store ? std::move(*store) : nullptr;
  }
  void Add(candidates& store, std::uint32_t node, std::vector<Row> rows) {
    auto stored = store.add(node, rows);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    ASSERT_TRUE(*stored);
  }
  std::vector<Row> Get(candidates& store, std::uint32_t node,
                       std::uint64_t subtree, std::uint64_t direct,
                       const Settings& settings = Settings{}) {
    auto rows = store.get(node, subtree, direct, settings);
    EXPECT_TRUE(rows.has_value()) << rows.error().message();
    return rows ? *rows : std::vector<Row>{};
  }

  TempDir dir_;
};

TEST_F(CandidatesTest, RowsComeBackPerNodeWithEveryField) {
  auto store = Open();
  Add(*store, 3, {R("three-a", 4 * kMiB, kRowApprox)});
  Add(*store, 1, {R("one", 2 * kMiB)});
  // A shared object's row added later under a node that already has rows;
  // names are bytes, not text.
  Add(*store, 3,
      {R("\xff\xfe-link", 5 * kMiB, kRowShared | kRowHardLink | kRowApprox)});
  Add(*store, 0, {R("root", 3 * kMiB)});
  ASSERT_TRUE(store->prepare(5).has_value());
  EXPECT_TRUE(store->ready());
  EXPECT_EQ(store->bytes(), 4 * 56 + 7 + 3 + 7 + 4);

  auto three = Get(*store, 3, 100 * kMiB, 9 * kMiB);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0], R("\xff\xfe-link", 5 * kMiB,
                        kRowShared | kRowHardLink | kRowApprox));
  EXPECT_EQ(three[1], R("three-a", 4 * kMiB, kRowApprox));
  EXPECT_EQ(Get(*store, 1, 2 * kMiB, 2 * kMiB),
            (std::vector<Row>{R("one", 2 * kMiB)}));
  EXPECT_EQ(Get(*store, 0, 50 * kMiB, 3 * kMiB),
            (std::vector<Row>{R("root", 3 * kMiB)}));
  // Nodes without rows read an entry of zeros.
  EXPECT_TRUE(Get(*store, 2, 10 * kMiB, 10 * kMiB).empty());
  EXPECT_TRUE(Get(*store, 4, 10 * kMiB, 10 * kMiB).empty());
  // Views for the index writer.
  auto views = largeFiles(three);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(bvx::AsText(views[1].Name), "three-a");
  EXPECT_EQ(views[0].Flags, 0x105u);
}

TEST_F(CandidatesTest, ReadBackFiltersAgainstTheSubtreeAndCoverage) {
  auto store = Open();
  Add(*store, 0,
      {R("3g", 3'000'000'000), R("2g", 2'000'000'000), R("1.5g", 1'500'000'000),
       R("small", 2 * kMiB)});
  ASSERT_TRUE(store->prepare(1).has_value());
  // A subtree of 2 TB puts the floor at 2 GB.
  EXPECT_EQ(Names(Get(*store, 0, 2'000'000'000'000, 10'000'000'000)),
            (std::vector<std::string>{"3g", "2g"}));
  // A small subtree lets every row through; coverage of the direct bytes
  // then stops once 90 % is reached.
  EXPECT_EQ(Names(Get(*store, 0, 10 * kMiB, 5'000'000'000)),
            (std::vector<std::string>{"3g", "2g"}));
  EXPECT_EQ(Names(Get(*store, 0, 10 * kMiB, 8'000'000'000)),
            (std::vector<std::string>{"3g", "2g", "1.5g", "small"}));
  EXPECT_TRUE(Get(*store, 0, 10 * kMiB, 0).empty());
  // A higher floor of the settings is applied as well.
  EXPECT_EQ(Names(Get(*store, 0, 10 * kMiB, 8'000'000'000,
                      Settings{.LargeFileFloor = 2'000'000'000})),
            (std::vector<std::string>{"3g", "2g"}));
}

TEST_F(CandidatesTest, ReadBackKeepsTheThousandStrongest) {
  auto store = Open();
  // Three adds for one folder (its listing, then rows added later) with
  // 1,001 equal rows in all.
  std::vector<Row> rows;
  for (int i = 1000; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", i);
    rows.push_back(R(name, 2 * kMiB));
  }
  Add(*store, 1, {rows.begin(), rows.begin() + 400});
  Add(*store, 1, {rows.begin() + 400, rows.begin() + 800});
  Add(*store, 1, {rows.begin() + 800, rows.end()});
  ASSERT_TRUE(store->prepare(2).has_value());
  auto got = Get(*store, 1, 4 * kMiB, UINT64_MAX);
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got.front().Name, "f0000");
  EXPECT_EQ(got.back().Name, "f0999");
}

TEST_F(CandidatesTest, CapRefusesWholeCallsAndKeepsRoomForSmallerOnes) {
  auto store = Open(3 * (56 + 4));
  Add(*store, 0, {R("aaaa", 2 * kMiB)});
  auto refused = store->add(
      1, std::vector<Row>{R("bbbbb", 2 * kMiB), R("ccccc", 2 * kMiB)});
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(*refused);
  EXPECT_EQ(store->bytes(), 60);
  Add(*store, 2, {R("dddd", 2 * kMiB)});
  EXPECT_EQ(store->bytes(), 120);
  // Exactly reaching the cap is allowed.
  Add(*store, 3, {R("eeee", 2 * kMiB)});
  refused = store->add(4, std::vector<Row>{R("", 2 * kMiB)});
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(*refused);

  ASSERT_TRUE(store->prepare(5).has_value());
  EXPECT_EQ(store->bytes(), 180);
  // The refused folder has nothing, not a part of its rows.
  EXPECT_TRUE(Get(*store, 1, 10 * kMiB, 4 * kMiB).empty());
  EXPECT_EQ(Names(Get(*store, 2, 10 * kMiB, 2 * kMiB)),
            (std::vector<std::string>{"dddd"}));
}

TEST_F(CandidatesTest, LifecycleErrors) {
  auto store = Open();
  auto early = store->get(0, 0, 0, Settings{});
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error().message(), "candidates: not prepared");

  Add(*store, 0, {R("x", 2 * kMiB)});
  ASSERT_TRUE(store->prepare(1).has_value());
  ASSERT_TRUE(store->prepare(7).has_value());  // a second call does nothing
  auto late = store->add(0, std::vector<Row>{R("y", 2 * kMiB)});
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().message(), "candidates: finalized");
  auto beyond = store->get(1, 0, 0, Settings{});
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().message(),
            "candidates: node 1 beyond the tree's 1 nodes");
  EXPECT_EQ(Get(*store, 0, 2 * kMiB, 2 * kMiB).size(), 1u);

  EXPECT_TRUE(store->close().has_value());
  EXPECT_TRUE(store->close().has_value());
  auto closed = store->get(0, 0, 0, Settings{});
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message(), "candidates: closed");
}

TEST_F(CandidatesTest, EmptyStoreAndRowsOfUnknownNodes) {
  auto empty = Open();
  ASSERT_TRUE(empty->prepare(3).has_value());
  EXPECT_TRUE(Get(*empty, 2, kMiB, kMiB).empty());

  auto store = Open();
  Add(*store, 9, {R("x", 2 * kMiB)});
  auto prepared = store->prepare(4);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message(),
            "candidates: row of node 9 beyond the tree's 4 nodes");
  // The failure sticks.
  auto again = store->prepare(10);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), prepared.error().message());
}

// The store's choice for every folder equals the choice made from all of
// the folder's rows in memory, also when the rows outgrow the sort's
// memory budget and folders are refused by the cap.
TEST_F(CandidatesTest, SpilledChoiceEqualsTheInMemoryChoice) {
  constexpr std::uint32_t kNodes = 400;
  std::mt19937_64 rng(42);
  std::map<std::uint32_t, std::vector<Row>> all;
  std::vector<bool> refused(kNodes);
  // About 45,000 rows: over 2 MiB of records, so the sort merges runs.
  std::int64_t cap = 0;
  std::vector<std::pair<std::uint32_t, std::vector<Row>>> calls;
  for (int call = 0; call < 3000; ++call) {
    std::uint32_t node = static_cast<std::uint32_t>(rng() % kNodes);
    std::vector<Row> rows(1 + rng() % 29);
    for (Row& r : rows) {
      // Few distinct sizes, so ties between names matter.
      r = R("n" + std::to_string(rng() % 5000), (1 + rng() % 64) * kMiB,
            rng() % 2 ? kRowApprox : 0);
      cap += 56 + static_cast<std::int64_t>(r.Name.size());
    }
    calls.emplace_back(node, std::move(rows));
  }
  // Leave out the last calls' worth of room: some late calls are refused.
  cap -= 20'000;
  auto store = Open(cap);
  for (auto& [node, rows] : calls) {
    auto stored = store->add(node, rows);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    if (!*stored) {
      refused[node] = true;
      continue;
    }
    auto& dst = all[node];
    dst.insert(dst.end(), rows.begin(), rows.end());
  }
  ASSERT_TRUE(std::count(refused.begin(), refused.end(), true) > 0);
  ASSERT_GT(store->bytes(), 2 << 20);
  ASSERT_TRUE(store->prepare(kNodes).has_value());

  Settings settings{
      .LargeFileFloor = kMiB, .LargeDivisor = 100, .FileCoveragePct = 75};
  for (std::uint32_t node = 0; node < kNodes; ++node) {
    std::uint64_t subtree = (node % 7) * 1000 * kMiB;
    std::uint64_t direct = (node % 5 + 1) * 300 * kMiB;
    fileHeap heap;
    for (const Row& r : all[node]) {
      if (r.Alloc < threshold(subtree, settings)) continue;
      heap.offer(r.Name, r.Alloc, r.Logical, r.Naive, r.Exclusive, r.Flags);
    }
    auto want = heap.selected(direct, settings.FileCoveragePct);
    auto got = Get(*store, node, subtree, direct, settings);
    // Rows that tie on both size and name may differ in other fields.
    ASSERT_EQ(got.size(), want.size()) << "node " << node;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Name, want[i].Name) << "node " << node;
      EXPECT_EQ(got[i].Alloc, want[i].Alloc) << "node " << node;
    }
  }
}

TEST_F(CandidatesTest, CreationFailsInAMissingFolder) {
  auto store = newCandidates(dir_.path() + "/missing", kBigCap);
  ASSERT_FALSE(store.has_value());
  EXPECT_NE(store.error().message().find("candidates: spool: create scratch "
                                         "file in"),
            std::string::npos)
      << store.error().message();
  EXPECT_EQ(store.error().sys_errno(), ENOENT);
}

TEST_F(CandidatesTest, SortScratchFailureSticks) {
  std::string spill = dir_.path() + "/spill";
  ASSERT_TRUE(std::filesystem::create_directory(spill));
  auto store = newCandidates(spill, kBigCap);
  ASSERT_TRUE(store.has_value());
  Add(**store, 0, {R("x", 2 * kMiB)});
  // The store's files have no names, so the folder can go; the sort's
  // scratch files then cannot be made.
  std::filesystem::remove(spill);
  auto prepared = (*store)->prepare(1);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_NE(prepared.error().message().find("candidates: spool: create"),
            std::string::npos)
      << prepared.error().message();
  auto got = (*store)->get(0, 0, 0, Settings{});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), prepared.error().message());
}

// Writes beyond the process's file size limit fail with EFBIG: the error
// reaches the caller of add and every later call. Runs in a child process
// so the limit does not touch the test runner.
TEST_F(CandidatesTest, WriteFailureReachesTheCaller) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100'000, 100'000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    auto store = newCandidates(dir_.path(), kBigCap);
    if (!store) ::_exit(11);
    std::vector<Row> rows(20, R(std::string(200, 'n'), 2 * kMiB));
    for (std::uint32_t node = 0; node < 1000; ++node) {
      auto stored = (*store)->add(node, rows);
      if (stored.has_value()) continue;
      if (stored.error().sys_errno() != EFBIG) ::_exit(12);
      if (stored.error().message().rfind("candidates: write", 0) != 0) {
        ::_exit(13);
      }
      auto later = (*store)->prepare(1000);
      if (later.has_value() ||
          later.error().message() != stored.error().message()) {
        ::_exit(14);
      }
      ::_exit(0);
    }
    ::_exit(15);  // never failed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace brevane::large
