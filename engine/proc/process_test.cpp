/*
 * Tests the process queries in two ways. The parsers for arguments and status text get literal
 * input, while the lookups run against live processes: this test binary, ids that belong to no
 * process, and a spawned sleep that is polled for, killed and reaped before the results are
 * judged.
 */
#include "proc/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

extern char** environ;

namespace brevane::proc {
namespace {

TEST(ParseArgs, Cases) {
  using V = std::vector<std::string>;
  // The length is passed explicitly because a string_view made from a bare literal would end at
  // the first NUL.
  EXPECT_EQ(ParseArgs(std::string_view("prog\0", 5)), V{"prog"});
  EXPECT_EQ(ParseArgs(std::string_view("a\0b c\0\0d\0", 9)),
            (V{"a", "b c", "", "d"}));
  EXPECT_EQ(ParseArgs("no terminator"), V{"no terminator"});
  EXPECT_EQ(ParseArgs(""), V{});
}

TEST(Get, OwnProcess) {
  auto info = Get(getpid());
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->PID, getpid());
  EXPECT_EQ(info->Name, "proc_test");
  EXPECT_EQ(info->UID, static_cast<long long>(getuid()));
  ASSERT_FALSE(info->Args.empty());
  EXPECT_NE(info->Args[0].find("proc_test"), std::string::npos);
  auto now = std::chrono::system_clock::now();
  EXPECT_LE(info->Start, now + std::chrono::seconds(1));
  // A start time worked out from the wrong origin, such as the epoch, falls outside this one-day
  // window.
  EXPECT_GT(info->Start, now - std::chrono::hours(24));
}

TEST(RealUID, StatusLines) {
  // The first number is the real user; 1001 in second place would show up if the effective one
  // were taken.
  EXPECT_EQ(RealUID("Name:\tx\nUid:\t1000\t1001\t1000\t1000\n"), 1000);
  EXPECT_EQ(RealUID("Uid:\t0\t0\t0\t0\n"), 0);
  EXPECT_EQ(RealUID("Name:\tx\nGid:\t5\n"), -1);
  // The key counts at the start of a line only, so a process name containing "Uid:" yields -1, not
  // 7.
  EXPECT_EQ(RealUID("Name:\tUid:\t7\n"), -1);
  EXPECT_EQ(RealUID("Uid:\tx\n"), -1);
  EXPECT_EQ(RealUID(""), -1);
}

TEST(Get, MissingProcess) {
  int pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  ASSERT_GT(pid_max, 0);
  // On Linux pid_max is one more than the highest id handed out, so no process can have it.
  for (int pid : {pid_max, 0, -5}) {
    auto info = Get(pid);
    ASSERT_FALSE(info) << pid;
    EXPECT_TRUE(info.error().Is(ErrNoSuchProcess()));
    EXPECT_EQ(info.error().message(), "no such process");
  }
}

TEST(Named, FindsAChildByItsCommandName) {
  std::vector<std::string> args = {"sleep", "30"};
  std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
  pid_t child;
  ASSERT_EQ(
      posix_spawnp(&child, "sleep", nullptr, nullptr, argv.data(), environ), 0);
  // Until the child has exec'd, its command name is still ours.
  std::vector<Info> found;
  // At most 200 looks with 10 ms between them, so about two seconds of sleeping before giving up.
  for (int i = 0; i < 200; ++i) {
    found = Named("sleep");
    bool have = false;
    // The command name changes at exec a moment before the arguments do.
    for (const Info& f : found) have |= f.PID == child && !f.Args.empty();
    if (have) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The child is ended before the checks; they need only the snapshot in found.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  bool seen = false;
  // Other sleep processes may be running on the machine, so the arguments are compared just for
  // our child.
  for (const Info& f : found) {
    EXPECT_EQ(f.Name, "sleep");
    if (f.PID == child) {
      seen = true;
      EXPECT_EQ(f.Args, args);
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_TRUE(Named("no-such-command-name").empty());
}

}  // namespace
}  // namespace brevane::proc
