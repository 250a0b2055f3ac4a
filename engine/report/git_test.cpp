/*
 * Checks the git facts against real repositories created in temporary directories, and the text
 * helpers against fixed input. Set-up commands go through GitRun, which runs plain git with the
 * inherited environment, while the code under test goes through its own guarded runner. Repo gives
 * the repository tests the same starting point, which each then changes step by step, so the
 * expected counts depend on the order of the commands. A git program must be on the search path.
 */
#include "report/git.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "agent/consent.h"
#include "report/git_child.h"
#include "store/test_index.h"

namespace brevane::report {
namespace {

namespace fs = std::filesystem;

// Test set-up: plain git with an argument vector, output discarded.
void GitRun(const std::string& dir, std::vector<std::string> args) {
  // The caller's first argument ends up at index 3, which is why the failure message below prints
  // args[3] as the git command.
  args.insert(args.begin(), {"git", "-C", dir});
  std::vector<char*> argv;
  // argv borrows the strings' buffers, so args must not change from here until the child has been
  // spawned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  // A failed ASSERT leaves only this helper; the calling test carries on with an incomplete
  // repository and fails later as well.
  ASSERT_EQ(posix_spawnp(&pid, "git", &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_EQ(status, 0) << args[3];
}

void Write(const fs::path& p, const std::string& text) {
  std::ofstream(p) << text;
}

// A repository with one commit on main.
std::string Repo(const std::string& dir) {
  fs::create_directories(dir);
  // The branch is named explicitly because git's default depends on the user's configuration, and
  // the tests expect "main".
  GitRun(dir, {"init", "-q", "-b", "main"});
  // The identity is stored in the repository so that the commit works on a machine without a
  // global one.
  GitRun(dir, {"config", "user.email", "t@example.com"});
  GitRun(dir, {"config", "user.name", "t"});
  Write(fs::path(dir) / "a.txt", "one\n");
  Write(fs::path(dir) / "b.txt", "two\n");
  GitRun(dir, {"add", "."});
  GitRun(dir, {"commit", "-q", "-m", "first"});
  return dir;
}

TEST(GitStatus, CountsEntries) {
  struct Case {
    std::string porcelain;
    std::int64_t dirty, untracked;
  };
  // The lengths are given because the text holds NUL bytes, at which a plain literal would end: "
  // M a" and its NUL take 5 bytes, so three such entries take 15. After an R or C entry the old
  // path follows as a field of its own and must not count as another entry. The last case has a
  // status but no path and counts as nothing.
  for (const Case& c : std::vector<Case>{
           {"", 0, 0},
           {std::string(" M a\0?? b\0?? c\0", 15), 1, 2},
           {std::string("R  new\0old\0 M x\0", 16), 2, 0},
           {std::string("C  cp\0src\0", 10), 1, 0},
           {std::string("??\0", 3), 0, 0},
       }) {
    Git g;
    CountStatus(c.porcelain, g);
    EXPECT_EQ(g.Dirty, c.dirty) << c.porcelain;
    EXPECT_EQ(g.Untracked, c.untracked) << c.porcelain;
  }
}

TEST(GitFacts, RepositoryAndWorktree) {
  store::testing::TempDir tmp;
  const std::string repo = Repo(tmp.path() + "/repo");
  bvx::Context ctx;
  auto g = GitFacts(ctx, repo);
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_EQ(g->Branch, "main");
  EXPECT_FALSE(g->Detached);
  EXPECT_EQ(g->Dirty, 0);
  EXPECT_FALSE(g->Ahead) << "no upstream";
  // With no remote at all the answer is still known: set, but false. Ahead, in contrast, stays
  // unset without an upstream.
  ASSERT_TRUE(g->OnRemote);
  EXPECT_FALSE(*g->OnRemote);
  EXPECT_EQ(g->LocalOnly, 1);
  EXPECT_EQ(g->Stashes, 0);
  EXPECT_EQ(g->Worktrees, 0);

  // A rename counts once; an untracked file counts as untracked.
  GitRun(repo, {"mv", "a.txt", "c.txt"});
  Write(fs::path(repo) / "new.txt", "x");
  // The worktree lies beside the repository, not inside it, or it would show up as another
  // untracked entry.
  GitRun(repo, {"worktree", "add", "-q", "-b", "side", tmp.path() + "/wt"});
  g = GitFacts(ctx, repo);
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_EQ(g->Dirty, 1);
  EXPECT_EQ(g->Untracked, 1);
  EXPECT_EQ(g->Worktrees, 1);

  // The new worktree is a clean checkout of the commit; the staged rename and new.txt exist only
  // in the main one.
  auto wt = GitFacts(ctx, tmp.path() + "/wt");
  ASSERT_TRUE(wt) << wt.error().message();
  EXPECT_TRUE(wt->LinkedWorktree);
  EXPECT_EQ(wt->Branch, "side");
  EXPECT_TRUE(wt->OnRemote.has_value());
  EXPECT_FALSE(wt->LocalOnly || wt->Stashes || wt->Worktrees);

  GitRun(repo, {"checkout", "-q", "--detach", "HEAD"});
  g = GitFacts(ctx, repo);
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_TRUE(g->Detached);
  // Git shortens a commit name to 7 digits by default in a repository this small.
  EXPECT_EQ(g->Branch.size(), 7u) << g->Branch;

  EXPECT_FALSE(GitFacts(ctx, tmp.path()));  // not a repository
}

// A repository that names commands in its configuration and attributes:
// none of them may run, and no GIT_* variable of ours may redirect git.
TEST(GitFacts, RunsNothingTheRepositoryNames) {
  store::testing::TempDir tmp;
  const std::string repo = Repo(tmp.path() + "/repo");
  // The markers lie outside the repository, so they could not alter the untracked count.
  const std::string marker = tmp.path() + "/marker";
  // The driver name "evil.x" holds a dot itself, so the test also covers splitting the key at its
  // last dot.
  for (const char* key : {"clean", "smudge", "process"}) {
    GitRun(repo, {"config", std::string("filter.evil.x.") + key,
                  "touch " + marker + "-" + key + "; cat"});
  }
  // If only the commands were emptied, this setting would make git fail instead of skipping the
  // filter.
  GitRun(repo, {"config", "filter.evil.x.required", "true"});
  // From here on, set-up must not use a git command that inspects the work tree: GitRun has no
  // protection and would create the marker itself.
  GitRun(repo,
         {"config", "core.fsmonitor", "touch " + marker + "-fsmonitor; echo"});
  GitRun(repo, {"config", "core.hooksPath", tmp.path() + "/hooks"});
  Write(fs::path(repo) / ".gitattributes", "*.txt filter=evil.x\n");
  // Same size, new time: status must compare contents, which would run the
  // clean filter.
  Write(fs::path(repo) / "a.txt", "ONE\n");
  fs::last_write_time(fs::path(repo) / "a.txt",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));

  ::setenv("GIT_DIR", "/nonexistent", 1);
  ::setenv("GIT_CONFIG_PARAMETERS", "'core.fsmonitor'='touch /tmp/x'", 1);
  bvx::Context ctx;
  auto g = GitFacts(ctx, repo);
  ::unsetenv("GIT_DIR");
  ::unsetenv("GIT_CONFIG_PARAMETERS");
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_EQ(g->Dirty, 1);
  EXPECT_EQ(g->Untracked, 1);  // .gitattributes
  // The prefix covers the marker of each filter command and of the monitor.
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with("marker"))
        << e.path();
  }
}

TEST(RunGit, DeadlineKillsTheProcessGroup) {
  store::testing::TempDir tmp;
  const std::string repo = Repo(tmp.path() + "/repo");
  // An alias that starts a shell which outlives git unless its group dies.
  GitRun(repo, {"config", "alias.slow", "!sleep 5; touch late"});
  // runGitWith is called directly, so the 200 ms are not partly spent on reading the filter names.
  bvx::Context ctx(bvx::Context::Clock::now() + std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  auto out = runGitWith(ctx, repo, {}, {"slow"});
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().Is(bvx::ContextDeadlineExceeded()))
      << out.error().message();
  // The bound leaves room for the 200 ms and up to one second of waiting for the output to close,
  // yet lies well below the alias's 5 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(SkipFS, Reasons) {
  const std::string home = "/home/u";
  // Linux guards no folder with consent: only the cloud folders are skipped.
  EXPECT_EQ(skipFS("/home/u/Documents/x", home), "");
  EXPECT_EQ(skipFS("/home/u/Library/CloudStorage/x", home),
            "cloud storage (Library/CloudStorage)");
  // Stays in force until the end of the test, so the expectations below run with the privacy rules
  // switched on.
  agent::GuardedConsentForTest guarded;
  EXPECT_EQ(skipFS("/home/u/Library/CloudStorage/x", home),
            "cloud storage (Library/CloudStorage)");
  // Cloud folders match below a home other than the given one, unlike the privacy rule.
  EXPECT_EQ(skipFS("/home/other/Library/Mobile Documents", home),
            "cloud storage (Library/Mobile Documents)");
  EXPECT_EQ(skipFS("/home/u/Documents/x", home),
            "privacy-protected folder (Documents)");
  EXPECT_EQ(skipFS("/home/u/Library/Calendars", home),
            "privacy-protected folder (Library/Calendars)");
  // Folder names are compared whole, not as prefixes.
  EXPECT_EQ(skipFS("/home/u/Documents2", home), "");
  // Without a home the privacy folders cannot be located, so nothing matches even while guarded.
  EXPECT_EQ(skipFS("/home/u/Documents/x", ""), "");
}

TEST(ProcessSummary, Names) {
  using P = bridge::Process;
  EXPECT_EQ(ProcessSummary({}), "processes working inside: none");
  std::vector<P> five{
      {1, "a", ""}, {2, "b", ""}, {3, "a", ""}, {4, "c", ""}, {5, "d", ""}};
  // Five processes but four names: the count is of processes, and "a" leads because it occurs
  // twice.
  EXPECT_EQ(ProcessSummary(five),
            "processes working inside: 5 (a \u00d72, b, c, d)");
  // Seven different names exceed the limit of five, so the list ends in an ellipsis while the
  // count stays 7.
  std::vector<P> seven;
  for (int i = 0; i < 7; ++i) seven.push_back({i, std::string(1, 'a' + i), ""});
  EXPECT_EQ(ProcessSummary(seven),
            "processes working inside: 7 (a, b, c, d, e, \u2026)");
}

}  // namespace
}  // namespace brevane::report
