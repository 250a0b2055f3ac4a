#include "proc/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>

#include "files/fd.h"
#include "gtest/gtest.h"

namespace brevane::proc {
namespace {

// Starts the child with its standard output on a pipe; the output and the
// wait status.
std::pair<std::string, int> RunCaptured(SpawnSpec spec) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  files::Fd r(fds[0]), w(fds[1]);
  spec.Stdout = w.get();
  auto pid = Spawn(spec);
  EXPECT_TRUE(pid) << pid.error().message();
  w.Reset();
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(r.get(), buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(n));
  }
  int status = -1;
  if (pid) ::waitpid(*pid, &status, 0);
  return {out, status};
}

std::string Field(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return "";
  const std::size_t start =
      status.find_first_not_of(" \t", at + name.size() + 2);
  return status.substr(start, status.find('\n', start) - start);
}

TEST(Spawn, ChildStartsWithDefaultSignalsInItsOwnGroup) {
  // As in serve, which ignores SIGPIPE and blocks nothing else.
  auto old = std::signal(SIGPIPE, SIG_IGN);
  sigset_t block, prev;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &prev);
  // The spawned program itself reads its state: a shell in between would
  // show its own mask, which it changes around each fork of its own.
  SpawnSpec spec;
  spec.Argv = {"/bin/cat", "/proc/self/status", "/proc/self/stat"};
  auto [out, status] = RunCaptured(spec);
  pthread_sigmask(SIG_SETMASK, &prev, nullptr);
  std::signal(SIGPIPE, old);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // Signals 1 to 31 (the C library keeps two real-time signals above for
  // itself): none ignored, none blocked.
  EXPECT_EQ(std::stoull(Field(out, "SigIgn"), nullptr, 16) & 0x7fffffffu, 0u)
      << out;
  EXPECT_EQ(std::stoull(Field(out, "SigBlk"), nullptr, 16) & 0x7fffffffu, 0u)
      << out;
  // Leads its own group: the group id (the third field after the command
  // name in /proc/self/stat) is its own id.
  const std::string pid = Field(out, "Pid");
  const std::size_t name_end = out.rfind(')');
  ASSERT_NE(name_end, std::string::npos) << out;
  std::istringstream stat(out.substr(name_end + 1));
  std::string state, ppid, pgid;
  stat >> state >> ppid >> pgid;
  EXPECT_EQ(pgid, pid);
}

TEST(Spawn, ArgumentsReachTheProgramUntouched) {
  SpawnSpec spec;
  spec.Argv = {"printf", "%s|", "a b", "$(echo no)", "*", ""};
  spec.Search = true;
  spec.Env = std::vector<std::string>{"PATH=/usr/bin:/bin"};
  spec.Dir = "/";
  EXPECT_EQ(RunCaptured(spec).first, "a b|$(echo no)|*||");

  spec.Argv = {"/nonexistent/program"};
  spec.Search = false;
  auto pid = Spawn(spec);
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error().message().rfind("start /nonexistent/program: ", 0), 0u)
      << pid.error().message();
}

TEST(Spawn, StandardInputIsTheGivenDescriptorElseEmpty) {
  SpawnSpec spec;
  spec.Argv = {"cat"};
  spec.Search = true;
  EXPECT_EQ(RunCaptured(spec).first, "");

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  files::Fd r(fds[0]), w(fds[1]);
  ASSERT_EQ(::write(w.get(), "line\n", 5), 5);
  w.Reset();
  spec.Stdin = r.get();
  EXPECT_EQ(RunCaptured(spec).first, "line\n");
}

TEST(SelfExe, IsThisProgram) {
  auto self = SelfExe();
  ASSERT_TRUE(self) << self.error().message();
  char real[PATH_MAX];
  ASSERT_NE(::realpath("/proc/self/exe", real), nullptr);
  EXPECT_EQ(*self, real);
}

TEST(SelfExe, LeavesOutTheMarkOfAReplacedFile) {
  struct Case {
    std::string_view link, path;
  };
  const Case cases[] = {
      {"/opt/b/brevane", "/opt/b/brevane"},
      {"/opt/b/brevane (deleted)", "/opt/b/brevane"},
      {"/opt/b/brevane (deleted) (deleted)", "/opt/b/brevane (deleted)"},
      {"/opt/b/deleted", "/opt/b/deleted"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutDeleted(c.link), c.path);
}

TEST(DescribeStatus, Texts) {
  EXPECT_EQ(DescribeStatus(0), "exit status 0");
  EXPECT_EQ(DescribeStatus(3 << 8), "exit status 3");
  EXPECT_EQ(DescribeStatus(SIGKILL), "signal 9 (SIGKILL)");
  EXPECT_EQ(DescribeStatus(SIGTERM), "signal 15 (SIGTERM)");
}

}  // namespace
}  // namespace brevane::proc
