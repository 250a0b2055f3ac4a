/*
 * Runs Explain on a three-folder index written for each test, with the git and process probes
 * either replaced by lambdas or left real. The cases cover a folder without a git flag, probes
 * that fail or outlast the deadline, a node that cannot be read, and live processes inside a real
 * directory. The fixture's index has to outlive each input made from it, since the input holds
 * only a pointer.
 */
#include "report/explain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bvx/shared_writer.h"
#include "report/test_tree.h"

extern char** environ;

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::WriteTree;

class ExplainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = WriteTree(tmp_.path(), "r.bvx", "/r",
                       {{"/r", -1, 4096},
                        {"repo", 0, 10000, {}, 0, 0, bvx::kFlagGitDir},
                        {"plain", 0, 2000}});
    index_ = OpenIndex(built_.path);
    // Opening and closing the writer without adding anything gives the shared_with probe a record
    // that answers with no places and no error.
    auto shared = bvx::NewSharedWriter(built_.path, index_->ID());
    ASSERT_TRUE(shared);
    ASSERT_TRUE((*shared)->Close());
  }

  ExplainInput In(bvx::NodeID node, std::string path) {
    ExplainInput in;
    in.Index = &*index_;
    in.RootPath = "/r";
    in.Node = node;
    in.Path = std::move(path);
    return in;
  }

  TempDir tmp_;
  testing::Built built_;
  std::optional<bvx::Index> index_;
};

TEST_F(ExplainTest, NotARepository) {
  // gitFacts keeps its default but is not reached, because the plain folder carries no git flag;
  // the empty process list keeps the result independent of what runs on the machine.
  ExplainProbes probes;
  probes.processesUnder = [](std::string_view) {
    return Result<std::vector<bridge::Process>>(std::vector<bridge::Process>{});
  };
  bvx::Context ctx;
  ExplainResult r = Explain(ctx, In(built_.ids[2], "/r/plain"), probes);
  EXPECT_EQ(r.Attributed, 2000u);
  EXPECT_FALSE(r.Git);
  EXPECT_EQ(r.Probes["git"].skipped, kNotARepository);
  EXPECT_EQ(r.Probes["shared_with"].error, "");
  EXPECT_TRUE(r.SharedWith.empty());
  EXPECT_TRUE(r.Safety().Clean());
  EXPECT_NE(r.Verdict.find("no process working inside; git not checked (not a "
                           "repository root; nested repos not checked)."),
            std::string::npos)
      << r.Verdict;
}

TEST_F(ExplainTest, ProbesThatFailOrRunLate) {
  ExplainProbes probes;
  // Waits until the context ends and returns its error, which Explain records as a timeout rather
  // than as a failure.
  probes.gitFacts = [](const bvx::Context& ctx, const std::string&) {
    while (ctx.Err()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Result<Git>(std::unexpected(ctx.Err().error()));
  };
  probes.processesUnder = [](std::string_view) {
    return Result<std::vector<bridge::Process>>(
        std::unexpected(Error("no /proc")));
  };
  // The folder must be the one flagged as a git directory, or the git probe is skipped before the
  // lambda is called.
  ExplainInput in = In(built_.ids[1], "/r/repo");
  in.Deadline = std::chrono::milliseconds(20);
  bvx::Context ctx;
  ExplainResult r = Explain(ctx, in, probes);
  EXPECT_TRUE(r.Probes["git"].timed_out);
  EXPECT_EQ(r.Probes["processes"].error, "no /proc");
  // Probe records keep their field order.
  EXPECT_EQ(probesJSON(r)["processes"].dump(),
            R"({"timed_out":false,"error":"no /proc"})");
  EXPECT_FALSE(r.Safety().Clean());
  EXPECT_NE(
      r.Verdict.find("git not checked (timed out); processes not checked"),
      std::string::npos)
      << r.Verdict;
}

TEST_F(ExplainTest, UnreadableRecord) {
  bvx::Context ctx;
  // The tree has three folders, so 99 names no record and Explain returns before any probe starts,
  // leaving the verdict empty.
  ExplainResult r = Explain(ctx, In(99, "/r/x"));
  ASSERT_EQ(r.Probes.size(), 1u);
  EXPECT_NE(r.Probes["index"].error, "");
  EXPECT_EQ(r.Verdict, "");
}

// Starts argv with its working directory in dir; the child's id.
pid_t StartIn(const std::string& dir, std::vector<std::string> argv) {
  std::vector<char*> av;
  for (std::string& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = -1;
  if (posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The engine run from inside the folder, a child it started there (as the
// git probe is) and a stranger's process: only the stranger works inside.
TEST_F(ExplainTest, OwnProcessAndItsChildrenAreNotWorkingInside) {
  const std::string dir = tmp_.path() + "/busy";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // Keeps a handle on the old working directory for fchdir later; O_CLOEXEC stops the spawned
  // processes from inheriting it.
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(back, 0);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  const pid_t child = StartIn(dir, {"sleep", "30"});
  // setsid -f forks and exits: the sleep it leaves is nobody's child here.
  const pid_t starter = StartIn(dir, {"setsid", "-f", "sleep", "31"});
  ASSERT_GT(child, 0);
  ASSERT_GT(starter, 0);
  ::waitpid(starter, nullptr, 0);
  std::vector<int> stranger;
  // The detached sleep may not be visible yet, so look up to 200 times, 10 ms apart, about 2 s of
  // waiting.
  for (int i = 0; i < 200 && stranger.empty(); ++i) {
    auto all = bridge::ProcessesUnder(dir);
    ASSERT_TRUE(all);
    for (const bridge::Process& p : *all) {
      if (p.PID != ::getpid() && p.PID != child) stranger.push_back(p.PID);
    }
    if (stranger.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  bvx::Context ctx;
  // The sizes come from the plain folder's record while the default process probe looks at the
  // real directory.
  ExplainResult r = Explain(ctx, In(built_.ids[2], dir));
  ASSERT_EQ(::fchdir(back), 0);
  ::close(back);
  // Killed before the checks below, so a failed one leaves no sleeper behind.
  for (int pid : stranger) ::kill(pid, SIGKILL);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  ASSERT_EQ(stranger.size(), 1u);
  std::vector<int> found;
  for (const bridge::Process& p : r.Processes) found.push_back(p.PID);
  EXPECT_EQ(found, stranger);
  EXPECT_NE(r.Verdict.find("1 process working inside"), std::string::npos)
      << r.Verdict;
}

}  // namespace
}  // namespace brevane::report
