#include "sched/scheduler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "files/eventually_for_test.h"

namespace brevane::sched {
namespace {

using namespace std::chrono_literals;

class TempDir {
 public:
  TempDir() {
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    if (base.empty()) base = "/tmp";
    std::string tmpl = base + "/sched-test-XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Job J(std::uint32_t node, std::string path) {
  return Job{node, std::move(path), 1000 + node, 2000 + node};
}

std::unique_ptr<Scheduler> Make(int workers, int cap, const TempDir& dir) {
  auto s = Scheduler::New(workers, cap, dir.path());
  EXPECT_TRUE(s) << s.error().message();
  return std::move(*s);
}

TEST(SchedulerTest, OwnQueueNewestFirstThenSpillOldestFirst) {
  TempDir dir;
  auto s = Make(1, 2, dir);
  for (std::uint32_t i = 0; i < 5; ++i)
    s->Push(0, J(i, std::string(1, 'A' + i)));
  EXPECT_EQ(s->Spilled(), 3);
  std::string order;
  while (auto job = s->Pop(0)) {
    order += job->Path;
    s->Done();
  }
  EXPECT_EQ(order, "BACDE");
  EXPECT_TRUE(s->Err());
  EXPECT_TRUE(s->Close());
}

TEST(SchedulerTest, NewPushesGoToMemoryBeforeOlderSpilledJobs) {
  TempDir dir;
  auto s = Make(1, 1, dir);
  s->Push(0, J(0, "A"));
  s->Push(0, J(1, "B"));  // spilled
  auto a = s->Pop(0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Path, "A");
  s->Push(0, J(2, "C"));  // memory has room again
  s->Done();
  std::string order;
  while (auto job = s->Pop(0)) {
    order += job->Path;
    s->Done();
  }
  EXPECT_EQ(order, "CB");
}

TEST(SchedulerTest, SpilledJobKeepsEveryField) {
  TempDir dir;
  auto s = Make(1, 0, dir);
  std::string raw("\xff\xfe/not utf-8/\0zero", 18);
  Job big = J(7, std::string(3 << 20, 'x'));  // larger than the write buffer
  Job in{0xFFFFFFFFu, raw, 0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull};
  s->Push(0, in);
  s->Push(0, big);
  s->Push(0, Job{});
  auto out = s->Pop(0);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, in);
  auto out2 = s->Pop(0);
  ASSERT_TRUE(out2);
  EXPECT_EQ(*out2, big);
  auto out3 = s->Pop(0);
  ASSERT_TRUE(out3);
  EXPECT_EQ(*out3, Job{});
  EXPECT_EQ(s->Spilled(), 3);
}

TEST(SchedulerTest, SpillKeepsOrderAcrossReadAheadAndLaterWrites) {
  TempDir dir;
  auto s = Make(1, 0, dir);
  std::uint32_t pushed = 0;
  std::uint32_t popped = 0;
  auto push = [&](int n) {
    for (int i = 0; i < n; ++i, ++pushed) {
      // Lengths that put record edges all over the 64 KiB read-ahead.
      s->Push(0, J(pushed, std::string(pushed * 37 % 700, 'a' + pushed % 26)));
    }
  };
  auto pop = [&](int n) {
    for (int i = 0; i < n; ++i, ++popped) {
      auto job = s->Pop(0);
      ASSERT_TRUE(job);
      ASSERT_EQ(job->Node, popped);
      ASSERT_EQ(job->Path, std::string(popped * 37 % 700, 'a' + popped % 26));
      s->Done();
    }
  };
  push(3000);
  pop(1500);
  push(3000);  // written after the reader has read ahead
  pop(1);
  push(1);
  pop(4500);
  EXPECT_FALSE(s->Pop(0));
  EXPECT_TRUE(s->Err());
}

// A worker waiting for a job counts itself in the caller's counter while
// it waits, and only then: the stat pool lends the cores of those workers
// to a busy one.
TEST(SchedulerTest, PopCountsTheWorkerWhileItWaits) {
  TempDir dir;
  auto s = Make(2, 100, dir);
  std::atomic<int> waiting{0};
  s->Push(0, J(0, "root"));
  auto root = s->Pop(0, &waiting);  // a job at hand: no wait
  ASSERT_TRUE(root);
  EXPECT_EQ(waiting.load(), 0);
  std::optional<Job> got;
  std::thread worker([&] { got = s->Pop(1, &waiting); });
  ASSERT_TRUE(files::testing::Eventually([&] { return waiting.load() == 1; }));
  s->Push(0, J(1, "root/child"));
  worker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Path, "root/child");
  EXPECT_EQ(waiting.load(), 0);
  s->Done();
  s->Done();
  EXPECT_FALSE(s->Pop(1, &waiting));  // the walk is over: no wait either
  EXPECT_EQ(waiting.load(), 0);
}

TEST(SchedulerTest, StealsOldestJobOfFirstOtherQueue) {
  TempDir dir;
  auto s = Make(3, 100, dir);
  s->Push(-1, J(0, "root"));  // -1 is worker 0
  s->Push(2, J(1, "two-old"));
  s->Push(2, J(2, "two-new"));
  auto a = s->Pop(1);  // own queue empty: worker 0's first
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Path, "root");
  auto b = s->Pop(1);  // then worker 2's oldest
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Path, "two-old");
  auto c = s->Pop(2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Path, "two-new");
}

TEST(SchedulerTest, PopWithNothingOutstandingReturnsAtOnce) {
  TempDir dir;
  auto s = Make(2, 10, dir);
  EXPECT_FALSE(s->Pop(0));
  EXPECT_FALSE(s->Pop(1));
}

TEST(SchedulerTest, LastDoneReleasesEveryWaitingWorker) {
  TempDir dir;
  auto s = Make(4, 10, dir);
  s->Push(0, J(0, "only"));
  auto job = s->Pop(0);
  ASSERT_TRUE(job);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int w = 1; w < 4; ++w) {
    waiters.emplace_back([&, w] {
      if (!s->Pop(w)) released.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(released.load(), 0);  // still listing "only": they wait
  s->Done();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
}

TEST(SchedulerTest, WaitingWorkerGetsJobPushedLater) {
  TempDir dir;
  auto s = Make(2, 10, dir);
  s->Push(0, J(0, "parent"));
  ASSERT_TRUE(s->Pop(0));
  std::optional<Job> got;
  std::thread waiter([&] { got = s->Pop(1); });
  std::this_thread::sleep_for(20ms);
  s->Push(0, J(1, "child"));
  waiter.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Path, "child");
}

TEST(SchedulerTest, CancelDropsJobsAndReleasesWaiters) {
  TempDir dir;
  auto s = Make(2, 10, dir);
  s->Push(0, J(0, "a"));
  ASSERT_TRUE(s->Pop(0));
  s->Push(0, J(1, "b"));
  ASSERT_TRUE(s->Pop(0));
  std::thread waiter([&] { EXPECT_FALSE(s->Pop(1)); });
  std::this_thread::sleep_for(20ms);
  s->Cancel();
  waiter.join();
  s->Push(0, J(2, "after"));  // dropped
  EXPECT_FALSE(s->Pop(0));
  // Outstanding did not grow: the two popped jobs' Done calls are the
  // last ones the scheduler accepts without complaint.
  s->Done();
  s->Done();
  EXPECT_FALSE(s->Pop(0));
  EXPECT_TRUE(s->Err());  // a cancel is not an error
}

TEST(SchedulerTest, NewFailsWhenSpillFolderIsMissing) {
  auto s = Scheduler::New(1, 1, "/nonexistent/sched-test");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message().starts_with("sched: "))
      << s.error().message();
}

TEST(SchedulerTest, SpillReadFailureStopsEveryPop) {
  TempDir dir;
  std::string path = dir.path() + "/write-only";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto s = Scheduler::NewOnFile(2, 0, fd);
  s->Push(0, J(0, "a"));
  s->Push(0, J(1, "b"));
  std::thread waiter([&] { EXPECT_FALSE(s->Pop(1)); });
  waiter.join();  // its take failed: the read of a write-only file
  EXPECT_FALSE(s->Pop(0));
  EXPECT_FALSE(s->Pop(1));
  Status err = s->Err();
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().message(),
            "sched spill: read spill file: bad file descriptor");
  EXPECT_EQ(err.error().sys_errno(), EBADF);
  s->Push(0, J(2, "after"));  // stopped: dropped
  EXPECT_FALSE(s->Pop(0));
}

TEST(SchedulerTest, SpillWriteFailureStopsEveryPop) {
  int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  auto s = Scheduler::NewOnFile(1, 0, fd);
  s->Push(0, J(0, "a"));  // buffered; the flush before the read fails
  EXPECT_FALSE(s->Pop(0));
  Status err = s->Err();
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().message().starts_with("sched spill: "));
  EXPECT_EQ(err.error().sys_errno(), ENOSPC);
}

TEST(SpillTest, ReadFullReportsShortRead) {
  TempDir dir;
  std::string path = dir.path() + "/short";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "0123456789", 10), 10);
  char buf[25];
  Status s = readFull(fd, buf, sizeof buf, 0);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "short read 10/25");
  Status past = readFull(fd, buf, 4, 8);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message(), "short read 2/4");
  EXPECT_TRUE(readFull(fd, buf, 10, 0));
  ::close(fd);
}

// Workers that list a synthetic tree: every job pushes its children before
// it is marked done. With a tiny memory cap most jobs pass through the
// spill file; every job must come out exactly once and the walk must end.
TEST(SchedulerTest, ConcurrentWalkSeesEveryJobOnce) {
  TempDir dir;
  constexpr int kWorkers = 6;
  constexpr std::uint32_t kFanout = 4;
  constexpr int kDepth = 6;  // 1 + 4 + ... + 4^6 = 5461 jobs
  auto s = Make(kWorkers, 16, dir);
  std::atomic<std::uint32_t> next{1};
  std::mutex seen_mu;
  std::multiset<std::uint32_t> seen;
  s->Push(-1, Job{0, "", 0, 0});
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      while (auto job = s->Pop(w)) {
        {
          std::lock_guard lock(seen_mu);
          seen.insert(job->Node);
        }
        int depth = static_cast<int>(job->Dev);
        if (depth < kDepth) {
          for (std::uint32_t c = 0; c < kFanout; ++c) {
            std::uint32_t id = next.fetch_add(1);
            s->Push(w, Job{id, job->Path + "/" + std::to_string(c),
                           static_cast<std::uint64_t>(depth + 1), id});
          }
        }
        s->Done();
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_TRUE(s->Err());
  std::uint32_t total = next.load();
  EXPECT_EQ(total, 5461u);
  ASSERT_EQ(seen.size(), total);
  std::uint32_t expect = 0;
  for (std::uint32_t id : seen) EXPECT_EQ(id, expect++);
  EXPECT_GT(s->Spilled(), 0);
  EXPECT_TRUE(s->Close());
}

}  // namespace
}  // namespace brevane::sched
