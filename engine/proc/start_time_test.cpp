/*
 * Checks the two parsers on fixed texts and StartTime on live processes: this one, a forked child
 * and ids that cannot exist. The live checks compare times with the clock, with a second reading
 * or with the parent's, since the exact value is not known beforehand.
 */
#include "proc/start_time.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "gtest/gtest.h"

namespace brevane::proc {
namespace {

TEST(StartTicks, CountsFieldsAfterTheCommandName) {
  // A command name with spaces and parentheses must not shift the fields.
  std::string line =
      "4242 (a (b) c) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 "
      "987654 1000 10 18446744073709551615\n";
  auto ticks = StartTicks(line);
  ASSERT_TRUE(ticks.has_value()) << ticks.error().message();
  EXPECT_EQ(*ticks, 987654u);
}

// In order: no text, too few fields, no closing parenthesis, and a word standing exactly where
// field 22 is expected.
TEST(StartTicks, RejectsBadLines) {
  for (std::string_view line : {"", "12 (x) S 1 2 3", "12 no-parens S 1",
                                "12 (x) S 1 2 3 4 5 6 7 8 9 "
                                "10 11 12 13 14 15 16 17 18 "
                                "abc 1"}) {
    EXPECT_FALSE(StartTicks(line).has_value()) << line;
  }
}

TEST(BootTime, FindsTheBtimeLine) {
  auto boot = BootTime("cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 9\n");
  ASSERT_TRUE(boot.has_value());
  EXPECT_EQ(*boot, 1700000000);
  EXPECT_FALSE(BootTime("cpu 1 2 3\n").has_value());
  EXPECT_FALSE(BootTime("btime x\n").has_value());
}

TEST(StartTime, OfThisProcessIsInThePastAndStable) {
  auto first = StartTime(::getpid());
  ASSERT_TRUE(first.has_value()) << first.error().message();
  auto now = std::chrono::time_point_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now());
  // btime is whole seconds, so allow a second of slack either way.
  EXPECT_LE(*first, now + std::chrono::seconds(1));
  // A result without the boot time would land near 1970 and fail here.
  EXPECT_GT(*first, now - std::chrono::hours(24 * 365));
  auto second = StartTime(::getpid());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*first, *second);
}

TEST(StartTime, ChildStartsAfterParent) {
  auto parent = StartTime(::getpid());
  ASSERT_TRUE(parent.has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  // Read while the child still has its /proc entry; the result is checked only after the child is
  // killed and reaped, because a failed ASSERT returns at once and would leave it behind.
  auto started = StartTime(child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(started.has_value()) << started.error().message();
  EXPECT_GE(*started, *parent);
}

TEST(StartTime, FailsForMissingAndBadProcesses) {
  EXPECT_FALSE(StartTime(0).has_value());
  EXPECT_FALSE(StartTime(-3).has_value());
  // Above the kernel's largest process id (2^22).
  auto missing = StartTime(1 << 23);
  ASSERT_FALSE(missing.has_value());
  // The errno of the failed open must survive up to the caller.
  EXPECT_EQ(missing.error().sys_errno(), ENOENT);
}

}  // namespace
}  // namespace brevane::proc
