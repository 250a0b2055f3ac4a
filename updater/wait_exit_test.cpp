#include "updater/wait_exit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "files/eventually_for_test.h"

namespace brevane::updater {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using files::testing::Eventually;

// A child that sleeps for the given time and exits; the caller reaps it.
pid_t Sleeper(std::chrono::milliseconds lifetime) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::usleep(static_cast<useconds_t>(lifetime.count() * 1000));
    ::_exit(0);
  }
  return pid;
}

class WaitExitTest : public ::testing::TestWithParam<bool> {
 protected:
  bool Wait(int pid, std::chrono::milliseconds limit) {
    return GetParam() ? WaitExitPolling(pid, limit) : WaitExit(pid, limit);
  }
};

TEST_P(WaitExitTest, WaitsForAProcessThatEndsAfterOneSecond) {
  // Timed from before the start: a busy machine may delay this process
  // after the fork, never the child's second.
  const auto start = Clock::now();
  const pid_t pid = Sleeper(1000ms);
  // Reaped by a thread as soon as it ends, as a parent would.
  std::thread reaper([pid] { ::waitpid(pid, nullptr, 0); });
  EXPECT_TRUE(Wait(pid, 60s));
  EXPECT_GE(Clock::now() - start, 1000ms);
  reaper.join();
}

TEST_P(WaitExitTest, AnUnreapedZombieHasEnded) {
  const pid_t pid = Sleeper(0ms);
  // Until reaped the child stays a zombie, which still answers signal 0.
  ASSERT_TRUE(Eventually([pid] {
    siginfo_t info{};
    return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  }));
  ASSERT_EQ(::kill(pid, 0), 0);
  EXPECT_TRUE(Wait(pid, 60s));
  ::waitpid(pid, nullptr, 0);
}

TEST_P(WaitExitTest, GivesUpOnAProcessThatOutlivesTheLimit) {
  const pid_t pid = Sleeper(60s);
  EXPECT_FALSE(Wait(pid, 1s));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST_P(WaitExitTest, AProcessThatIsGoneIsGone) {
  const pid_t pid = Sleeper(0ms);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(Wait(pid, 1s));
}

INSTANTIATE_TEST_SUITE_P(PidfdAndPolling, WaitExitTest, ::testing::Bool());

}  // namespace
}  // namespace brevane::updater
