/*
 * Exercises the free list with fake probes, so that no real process list or repository is needed.
 * FakeProbes answers from the path and flags it is given and counts its calls; the tests read
 * those counters to show what was probed as well as what was listed. A deadline of minus one
 * millisecond stands for time that has already run out, and a long delay for probes that hang. The
 * fake is held by shared pointer because its lambdas run on detached threads.
 */
#include "report/free_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace brevane::report {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::uint64_t kMiB = 1 << 20;

// Has both flags set, as freeCandidates sets them for real caches, so it can be listed without a
// probe.
Win Cache(std::string path, std::uint64_t size) {
  Win w;
  w.Path = std::move(path);
  w.What = "cache";
  w.Kind = "cache";
  w.Exclusive = size;
  w.Method = "clear it";
  w.Checked = true;
  w.Safe = true;
  return w;
}

// Leaves Checked, Safe and Safety at their defaults, for the probing code to fill in.
Win Candidate(std::string path, std::string kind, std::uint64_t size) {
  Win w;
  w.Path = std::move(path);
  w.Kind = std::move(kind);
  w.What = w.Kind;
  w.Exclusive = size;
  return w;
}

// Probes answered from a table: a path named "dirty" has changed files, one
// named "busy" a process inside; everything else is clean.
struct FakeProbes {
  // The probes may outlive the call that started them, so they hold the
  // fake they count in.
  static FreeProbes Seams(const std::shared_ptr<FakeProbes>& self);

  // The counters are atomic because probes of one batch update them from several threads while the
  // test reads them.
  std::atomic<int> process_reads{0};
  std::atomic<int> probes{0};
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  // This flag and the delay are plain fields, so a test must set them before it starts any probes.
  bool processes_fail = false;
  milliseconds delay{0};
};

FreeProbes FakeProbes::Seams(const std::shared_ptr<FakeProbes>& self) {
  FreeProbes p;
  p.processes = [self]() -> Result<std::vector<bridge::Process>> {
    ++self->process_reads;
    if (self->processes_fail) return Fail("proc: permission denied");
    return std::vector<bridge::Process>{
        {1, "sleep", "/w/busy/node_modules/pkg"}};
  };
  p.probe = [self](const bvx::Context& ctx, const std::string& path,
                   std::uint64_t flags, std::span<const bridge::Process> procs,
                   bool known) {
    ++self->probes;
    const int now = ++self->running;
    int seen = self->most_running.load();
    // Raises the recorded maximum to now unless another thread has already stored a higher one. A
    // failed exchange reloads seen, so the comparison is made again with the current value.
    while (now > seen && !self->most_running.compare_exchange_weak(seen, now)) {
    }
    const auto until = std::chrono::steady_clock::now() + self->delay;
    // Sleeps in short steps so that a cancelled context ends the delay within about a millisecond.
    while (std::chrono::steady_clock::now() < until && !ctx.cancelled()) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    Safety s;
    s.Probed = true;
    s.ProcsKnown = known;
    for (const bridge::Process& pr : procs) {
      // The added slash keeps a sibling such as /w/busy/node_modules2 from counting as inside
      // /w/busy/node_modules.
      if (pr.Cwd == path || pr.Cwd.starts_with(path + "/")) ++s.Processes;
    }
    // An ended context is reported as a git timeout, which ProbeOne treats as unchecked for both
    // kinds of folder.
    if (!ctx.Err()) {
      s.GitSkipped = "timed out";
    } else if (flags != 0) {
      s.GitKnown = true;
      s.Linked = true;
      if (path.find("dirty") != std::string::npos) s.Changed = 2;
    } else {
      s.GitSkipped = kNotARepository;
    }
    --self->running;
    return s;
  };
  return p;
}

std::vector<std::string> Paths(const std::vector<Win>& wins) {
  std::vector<std::string> out;
  for (const Win& w : wins) out.push_back(w.Path);
  return out;
}

TEST(FreeList, CachesOnlyReadNoProcessList) {
  auto fake = std::make_shared<FakeProbes>();
  const std::vector<Win> caches = {Cache("/c/a", 5 * kMiB)};
  FreeList got = freeList(caches, {}, seconds(1), FakeProbes::Seams(fake));
  EXPECT_EQ(Paths(got.Wins), std::vector<std::string>{"/c/a"});
  EXPECT_EQ(got.Unchecked, 0);
  EXPECT_EQ(fake->process_reads, 0);
}

// The caches are 10 to 14 MiB and the candidate is 10 MiB. A tie counts in the cache's favour, so
// five picks are already large enough and the loop stops before the first probe. The candidate
// never enters the results, hence the zero for Unchecked.
TEST(FreeList, FiveLargerCachesLeaveCandidatesUnprobedAndUncounted) {
  auto fake = std::make_shared<FakeProbes>();
  std::vector<Win> caches;
  for (int i = 0; i < 5; ++i) {
    caches.push_back(Cache("/c/" + std::to_string(i), (10 + i) * kMiB));
  }
  const std::vector<Win> cands = {Candidate("/w/x", "worktree", 10 * kMiB)};
  FreeList got = freeList(caches, cands, seconds(1), FakeProbes::Seams(fake));
  EXPECT_EQ(got.Wins.size(), 5u);
  EXPECT_EQ(got.Unchecked, 0);
  EXPECT_EQ(fake->probes, 0);
}

TEST(FreeList, UnsafeCandidatesAreNeverListed) {
  auto fake = std::make_shared<FakeProbes>();
  const std::vector<Win> cands = {
      Candidate("/w/dirty", "worktree", 90 * kMiB),
      Candidate("/w/clean", "worktree", 10 * kMiB),
      Candidate("/w/busy/node_modules", "node_modules", 80 * kMiB),
      Candidate("/w/app/node_modules", "node_modules", 5 * kMiB),
  };
  // All four fit into one batch. The dirty and busy folders are larger than those listed, but they
  // were checked, so they do not add to Unchecked.
  FreeList got = freeList({}, cands, seconds(5), FakeProbes::Seams(fake));
  EXPECT_EQ(Paths(got.Wins),
            (std::vector<std::string>{"/w/clean", "/w/app/node_modules"}));
  EXPECT_EQ(got.Unchecked, 0);
  for (const Win& w : got.Wins) {
    EXPECT_TRUE(w.Checked);
    // A node_modules folder's clause never says it is no repository.
    EXPECT_EQ(w.Safety.find(kNotARepository), std::string::npos) << w.Safety;
  }
  EXPECT_EQ(fake->process_reads, 1);
}

TEST(FreeList, ExpiredDeadlineTakesCandidatesUnchecked) {
  auto fake = std::make_shared<FakeProbes>();
  std::vector<Win> cands;
  for (int i = 0; i < 6; ++i) {
    cands.push_back(Candidate("/w/My Code/" + std::to_string(i), "worktree",
                              (60 - i) * kMiB));
  }
  // After one clean cache the unchecked candidates fill the five.
  const std::vector<Win> one = {Cache("/c/a", 1 * kMiB)};
  const std::vector<Win> all =
      probeInOrder(one, cands, milliseconds(-1), FakeProbes::Seams(fake));
  EXPECT_EQ(fake->probes, 0);
  // The cache comes first, then the six candidates by falling size, so all[1] is the largest, 60
  // MiB.
  ASSERT_EQ(all.size(), 7u);
  EXPECT_FALSE(all[1].Checked);
  EXPECT_EQ(all[1].Safety,
            "the checks did not finish in time; run brevane explain "
            "'/w/My Code/0' before deciding");
  FreeList got =
      freeList(one, cands, milliseconds(-1), FakeProbes::Seams(fake));
  EXPECT_EQ(Paths(got.Wins),
            (std::vector<std::string>{"/c/a", "/w/My Code/0", "/w/My Code/1",
                                      "/w/My Code/2", "/w/My Code/3"}));
  // The last win is 57 MiB; the two left out are 56 and 55 MiB.
  EXPECT_EQ(got.Unchecked, 0);  // those left out are smaller than the last

  // Five clean caches, however small, come first: every larger unchecked
  // candidate is counted.
  std::vector<Win> five;
  for (int i = 0; i < 5; ++i) {
    five.push_back(Cache("/c/" + std::to_string(i), kMiB));
  }
  got = freeList(five, cands, milliseconds(-1), FakeProbes::Seams(fake));
  EXPECT_EQ(got.Wins.size(), 5u);
  for (const Win& w : got.Wins) EXPECT_EQ(w.Kind, "cache");
  // The last win is now a cache of 1 MiB, and all six candidates, 55 to 60 MiB, are above it.
  EXPECT_EQ(got.Unchecked, 6);
}

// The probes do run here, but with known false, so ProcsKnown is false and even the folder that
// git could vouch for stays unchecked. Both are still listed, with the instruction in place of a
// clause.
TEST(FreeList, UnreadableProcessListLeavesEveryCandidateUnchecked) {
  auto fake = std::make_shared<FakeProbes>();
  fake->processes_fail = true;
  const std::vector<Win> cands = {
      Candidate("/w/clean", "worktree", kMiB),
      Candidate("/w/n/node_modules", "node_modules", kMiB)};
  FreeList got = freeList({}, cands, seconds(5), FakeProbes::Seams(fake));
  ASSERT_EQ(got.Wins.size(), 2u);
  for (const Win& w : got.Wins) {
    EXPECT_FALSE(w.Checked);
    EXPECT_TRUE(w.Safety.starts_with("the checks did not finish")) << w.Safety;
  }
}

TEST(FreeList, SlowProbesAreCutAtTheDeadlineInBatchesOfFive) {
  auto fake = std::make_shared<FakeProbes>();
  // Far longer than the 100 ms deadline, so a call that waited for its probes would break the time
  // limit below.
  fake->delay = seconds(30);  // ends only when the context is cancelled
  std::vector<Win> cands;
  for (int i = 0; i < 8; ++i) {
    cands.push_back(Candidate("/w/" + std::to_string(i), "worktree", kMiB));
  }
  const auto start = std::chrono::steady_clock::now();
  FreeList got =
      freeList({}, cands, milliseconds(100), FakeProbes::Seams(fake));
  // Generous for a slow machine, yet well under the 30 seconds a probe would take if nobody
  // cancelled it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
  EXPECT_LE(fake->most_running.load(), 5);
  // Three of the eight candidates are never probed: the five unchecked ones are equally large and
  // already fill the list, and the context has ended as well.
  EXPECT_LE(fake->probes.load(), 5);  // no second batch after the deadline
  ASSERT_EQ(got.Wins.size(), 5u);
  for (const Win& w : got.Wins) EXPECT_FALSE(w.Checked);
  // Wait for the cancelled probes so that none outlives the test's fakes.
  while (fake->running.load() > 0) std::this_thread::sleep_for(milliseconds(1));
}

// Covers three forms of quoting: a plain path stays bare, an apostrophe is closed, escaped and
// reopened, and a newline needs the $'...' form.
TEST(FreeList, UnfinishedCheckQuotesPathsForTheShell) {
  EXPECT_EQ(unfinishedCheck("/a/x"),
            "the checks did not finish in time; run brevane explain /a/x "
            "before deciding");
  EXPECT_NE(unfinishedCheck("/a/it's").find(R"('/a/it'\''s')"),
            std::string::npos);
  // A newline cannot end the command early.
  EXPECT_NE(unfinishedCheck("/a/x\nrm -rf ~").find("$'/a/x\\nrm -rf ~'"),
            std::string::npos)
      << unfinishedCheck("/a/x\nrm -rf ~");
}

}  // namespace
}  // namespace brevane::report
