/*
 * Runs small real programs through Run, Output and StartDetached and checks what they captured and
 * how they ended. The tests of the limit, the drain and the stop flag start a process that would
 * linger for three minutes, then require the call to return within one, so a pass means the
 * process was cut short. Files in a temporary directory carry process ids and output back where no
 * pipe is read.
 */
#include "proc/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "files/eventually_for_test.h"
#include "files/fd.h"
#include "files/temp_dir_for_test.h"
#include "gtest/gtest.h"

namespace brevane::proc {
namespace {

using files::testing::Eventually;
using files::testing::ReadText;
using files::testing::TempDir;
using namespace std::chrono_literals;

// What a run that ends promptly takes at most on a loaded machine, and the
// far longer time the lingering children below would keep it going if it did
// not.
constexpr auto kPrompt = 1min;
// Seconds, kept as text because it is pasted into command lines. It exceeds the two-minute limits
// used below, so a lingering child cannot finish by itself first.
constexpr auto kLingering = "180";

// Signal 0 only tests for existence, and EPERM means the process exists but belongs to someone
// else. A process that has ended but is not yet reaped still counts as alive.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Polls for a file to get a whole line; its text.
std::string WaitForText(const std::string& path) {
  // The final newline shows that the writer finished its line; without it a half-written id could
  // be read. An empty result means the wait ran out.
  std::string t;
  const bool whole = Eventually([&] {
    t = ReadText(path);
    return !t.empty() && t.back() == '\n';
  });
  return whole ? t : "";
}

TEST(Run, CapturesBothStreamsAndTheExitStatus) {
  RunSpec spec{.argv = {"sh", "-c", "printf out; printf err >&2; exit 3"},
               .limit = kPrompt};
  // The namespace is spelled out because inside a TEST body the plain name finds the member
  // function Run of testing::Test.
  auto r = proc::Run(spec);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->out, "out");
  EXPECT_EQ(r->err, "err");
  EXPECT_TRUE(r->exited);
  EXPECT_EQ(r->code, 3);
  EXPECT_EQ(RunError(spec, *r).error().message(), "sh: exit status 3");

  // With one pipe behind both streams the bytes arrive in the order written. Two pipes would have
  // separated b from a and c.
  spec.combined = true;
  spec.argv = {"sh", "-c", "printf a; printf b >&2; printf c"};
  auto c = Output(spec);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(*c, "abc");
}

TEST(Run, BoundsTheCapturedOutput) {
  RunSpec spec{.argv = {"head", "-c", "100000", "/dev/zero"},
               .limit = kPrompt,
               .max_output = 1000};
  // The 100000 bytes exceed the usual 64 KiB pipe buffer, so head can finish only if Run keeps
  // reading after its 1000 bytes are full. A clean exit together with truncated shows that the
  // rest was read and dropped.
  auto r = proc::Run(spec);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->out.size(), 1000u);
  EXPECT_TRUE(r->truncated);
  EXPECT_TRUE(r->exited);
}

TEST(Run, TheLimitKillsTheWholeGroup) {
  TempDir dir;
  const std::string pidfile = dir.path() + "/helper";
  // A helper in the background holds the output pipe, as a login shell's
  // jobs would; the limit must end it too.
  RunSpec spec{.argv = {"sh", "-c",
                        std::string("sleep ") + kLingering + " & echo $! > " +
                            pidfile + "; wait"},
               .limit = 300ms};
  const auto t0 = std::chrono::steady_clock::now();
  auto r = proc::Run(spec);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kPrompt);
  EXPECT_TRUE(r->timed_out);
  // The limit is printed in whole seconds when it divides evenly, otherwise in milliseconds: 300
  // gives "300ms", 2000 would give "2s".
  EXPECT_EQ(RunError(spec, *r).error().message(), "sh: timed out after 300ms");
  const pid_t helper = std::stoi(WaitForText(pidfile));
  // The helper is the shell's child, not ours, so we cannot wait for it; its id disappears once
  // whoever inherits it has reaped it.
  EXPECT_TRUE(Eventually([helper] { return !Alive(helper); }));
}

TEST(Run, HelpersLeftHoldingTheOutputAreEndedAfterTheDrain) {
  // The shell exits at once, but the background sleep keeps the output pipe open, so end of file
  // never comes. Run sees the exit, allows 100 ms more, then kills the group; the shell's own exit
  // code 0 still makes this a success.
  RunSpec spec{.argv = {"sh", "-c",
                        std::string("printf done; sleep ") + kLingering + " &"},
               .limit = 2 * kPrompt,
               .drain = 100ms};
  const auto t0 = std::chrono::steady_clock::now();
  auto out = Output(spec);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "done");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kPrompt);
}

TEST(Run, ReportsThePeakMemoryAndStopsWhenAsked) {
  // dd holds one buffer of the block size, touched whole.
  auto dd = proc::Run({.argv = {"dd", "if=/dev/zero", "of=/dev/null", "bs=64M",
                                "count=1", "status=none"},
                       .limit = kPrompt});
  ASSERT_TRUE(dd) << dd.error().message();
  // The kernel reports KiB and Run multiplies by 1024. Unscaled, 64 MiB would read as 65536 and
  // fail here; scaled twice, it would break the upper bound.
  EXPECT_GE(dd->max_rss, 64 << 20);
  EXPECT_LT(dd->max_rss, 1 << 30);

  std::atomic<bool> stop{false};
  // Run looks at the flag between polls of at most 50 ms, so it should notice soon after the 200
  // ms.
  std::thread later([&stop] {
    std::this_thread::sleep_for(200ms);
    stop = true;
  });
  RunSpec spec{
      .argv = {"sleep", kLingering}, .limit = 2 * kPrompt, .stop = &stop};
  const auto t0 = std::chrono::steady_clock::now();
  auto r = proc::Run(spec);
  // Joined before any ASSERT can return, since destroying a joinable thread terminates the
  // program.
  later.join();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kPrompt);
  EXPECT_TRUE(r->stopped);
  EXPECT_EQ(RunError(spec, *r).error().message(), "sleep: stopped");
}

TEST(Run, MissingProgramsAndEnvironment) {
  auto r = proc::Run({.argv = {"no-such-program-here"}, .limit = 1s});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "no-such-program-here: executable file not found in PATH");
  // The shell is named by path because this environment has no PATH, and a bare name would not be
  // found. The output is X's value followed by the working directory.
  auto env = Output({.argv = {"/bin/sh", "-c", "printf %s \"$X\"; pwd"},
                     .dir = "/",
                     .env = std::vector<std::string>{"X=y"},
                     .limit = kPrompt});
  ASSERT_TRUE(env) << env.error().message();
  EXPECT_EQ(*env, "y/\n");
}

TEST(StartDetached, OutlivesNoOneAndIsNotOurChild) {
  TempDir dir;
  const std::string out = dir.path() + "/out";
  files::Fd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600));
  ASSERT_GE(fd.get(), 0);
  // Field 6 of the stat line is the session id. Splitting on spaces works because the command
  // name, sh, contains none.
  auto pid = StartDetached(
      {.argv = {"sh", "-c", "echo $$ $(cut -d' ' -f6 /proc/$$/stat)"},
       .out_fd = fd.get(),
       .err_fd = fd.get()});
  ASSERT_TRUE(pid) << pid.error().message();
  const std::string text = WaitForText(out);
  ASSERT_FALSE(text.empty());
  // Its own session (the session id is its own id), and never our child.
  EXPECT_EQ(text, std::to_string(*pid) + " " + std::to_string(*pid) + "\n");
  int status = 0;
  // The middle process was our child and has been reaped already; the program is its child, so
  // waiting for it fails with ECHILD.
  EXPECT_EQ(::waitpid(*pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  // A name with a slash skips the PATH search, so the directory gets as far as execve, whose
  // EACCES comes back through the report pipe.
  auto bad = StartDetached({.argv = {dir.path()}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().sys_errno(), EACCES);
}

}  // namespace
}  // namespace brevane::proc
