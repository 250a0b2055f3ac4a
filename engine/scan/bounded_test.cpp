#include "scan/bounded.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <latch>
#include <thread>

// Makes ASan report a task that writes into a frame that has returned.
extern "C" const char* __asan_default_options() {
  return "detect_stack_use_after_return=1";
}

namespace brevane::scan {
namespace {

using namespace std::chrono_literals;

// What a late task fills in: shared with the test, never on a stack.
struct Probe {
  std::latch finished{1};
  std::atomic<bool> release{false};
  std::string collected;
};

// The caller of a hanging call: its frame (with a local buffer the call
// must not see) is gone by the time the task ends.
Status CallerThatGivesUp(std::shared_ptr<Probe> probe) {
  char frame[256];
  std::memset(frame, 'f', sizeof frame);
  Status s = Bounded(30ms, "excluded folder /mnt/gone", [probe]() -> Status {
    while (!probe->release.load()) std::this_thread::sleep_for(1ms);
    probe->collected.assign(4096, 'x');
    probe->finished.count_down();
    return Fail("late failure, dropped");
  });
  EXPECT_EQ(frame[0], 'f');
  return s;
}

void ScribbleStack() {
  volatile char junk[4096];
  for (auto& c : junk) c = 0x55;
}

TEST(BoundedTest, AnswerBeforeDeadlineIsReturned) {
  EXPECT_TRUE(Bounded(5s, "x", [] { return Status(); }));
  Status s = Bounded(5s, "x", []() -> Status { return Fail("boom"); });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "boom");
  EXPECT_FALSE(s.error().Is(ErrNoAnswer()));
}

TEST(BoundedTest, DeadlineLeavesTheTaskRunningOnSharedState) {
  auto probe = std::make_shared<Probe>();
  Status s = CallerThatGivesUp(probe);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "excluded folder /mnt/gone: no answer for 30ms");
  EXPECT_TRUE(s.error().Is(ErrNoAnswer()));
  ScribbleStack();
  probe->release = true;  // the system answers at last
  probe->finished.wait();
  EXPECT_EQ(probe->collected.size(), 4096u);
}

TEST(BoundedTest, LateValueIsHandedToLateAndDropped) {
  auto closed = std::make_shared<std::latch>(1);
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto late_fd = std::make_shared<std::atomic<int>>(-1);
  Result<int> r = BoundedValue<int>(
      20ms, "open root",
      [release]() -> Result<int> {
        while (!release->load()) std::this_thread::sleep_for(1ms);
        int fds[2];
        if (pipe(fds) != 0) return FailErrno(errno, "pipe");
        close(fds[1]);
        return fds[0];
      },
      [closed, late_fd](int&& fd) {
        late_fd->store(fd);
        close(fd);
        closed->count_down();
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "open root: no answer for 20ms");
  release->store(true);
  closed->wait();
  EXPECT_GE(late_fd->load(), 0);
}

TEST(BoundedTest, ValueBeforeDeadlineIsNotHandedToLate) {
  bool late_called = false;
  Result<int> r = BoundedValue<int>(
      5s, "x", []() -> Result<int> { return 42; },
      [&late_called](int&&) { late_called = true; });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 42);
  EXPECT_FALSE(late_called);
}

TEST(BoundedTest, ExceptionBecomesAnError) {
  Status s =
      Bounded(5s, "x", []() -> Status { throw std::runtime_error("thrown"); });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "thrown");
}

// Calls in a row reuse the thread a finished call leaves waiting, and
// one that hangs keeps its thread: the next call still answers.
TEST(BoundedTest, CallsInARowAnswerPastAHungOne) {
  for (int i = 0; i < 5; ++i) {
    Result<int> r =
        BoundedValue<int>(5s, "x", [i]() -> Result<int> { return i; });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, i);
  }
  auto release = std::make_shared<std::atomic<bool>>(false);
  Status hung = Bounded(20ms, "hung", [release]() -> Status {
    while (!release->load()) std::this_thread::sleep_for(1ms);
    return {};
  });
  EXPECT_TRUE(!hung && hung.error().Is(ErrNoAnswer()));
  EXPECT_TRUE(Bounded(5s, "after", [] { return Status(); }));
  release->store(true);
}

// A child made by fork has none of its parent's waiting threads: its calls
// must start threads of their own rather than wait for those.
TEST(BoundedTest, AForkedChildStillGetsAnswers) {
  ASSERT_TRUE(Bounded(5s, "before the fork", [] { return Status(); }));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Status s = Bounded(5s, "in the child", [] { return Status(); });
    _exit(s ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace brevane::scan
