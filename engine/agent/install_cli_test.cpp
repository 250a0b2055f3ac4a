/*
 * Runs the installer against a real temporary home and store, while a fake runner answers for the
 * login shell and for the copy's version query. The fakes read the fixture's fields on each call:
 * login_path_ is what the login shell prints and version_ the build the copy reports, so a test
 * sets them before it calls InstallCLI, and copies_ counts the installs that follow. The tests
 * after the fixture call LoginPath, ReplaceAgentCopy and StoredVersion directly, the first of them
 * with a real script that hangs.
 */
#include "agent/install_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "agent/agent_copy.h"
#include "agent/test_dir.h"
#include "cli/process.h"
#include "fmt/format.h"

namespace brevane::agent {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// A run that ended by itself with this output; the other fields keep their defaults.
proc::RunResult Out(std::string out) {
  proc::RunResult r;
  r.exited = true;
  r.out = std::move(out);
  return r;
}

class InstallCLITest : public ::testing::Test {
 protected:
  TempDir dir_;
  CLIEnv env_;
  std::string login_path_;
  int copies_ = 0;

  void SetUp() override {
    env_.home = dir_.path() + "/home";
    env_.store_dir = dir_.path() + "/store";
    env_.copy = env_.store_dir + "/bin/brevane";
    env_.self = dir_.path() + "/build/brevane";
    std::filesystem::create_directories(env_.home);
    std::filesystem::create_directories(dir_.path() + "/build");
    // The text identifies the file: reading it back through the link shows that the copy was made
    // from self.
    WriteText(env_.self, "engine");
    // This PATH and the login shell's both hold ~/.local/bin, so a plain run adds no note and the
    // tests can compare the exact lines.
    env_.path = "/usr/bin:" + env_.home + "/.local/bin";
    env_.shell = "/bin/sh";
    login_path_ = "/usr/bin:" + env_.home + "/.local/bin";
    // The second argument tells the calls apart: "-l" asks the login shell for its PATH, and any
    // other command gets a version line, "brevane 0.0.1 (1)" when version_ is "1".
    env_.run = [this](const proc::RunSpec& spec) -> Result<proc::RunResult> {
      if (spec.argv.size() > 1 && spec.argv[1] == "-l") return Out(login_path_);
      return Out(fmt::format("brevane 0.0.1 ({})\n", version_));
    };
    // Counts the call, then makes a real copy, so the link has a file to lead to.
    env_.install_copy = [this](const std::string& source) {
      ++copies_;
      return InstallBinaryAt(source, env_.copy);
    };
  }
  std::string version_ = "1";
  std::string Link() { return env_.home + "/.local/bin/brevane"; }
};

TEST_F(InstallCLITest, InstallsTheCopyLinksAndIsIdempotent) {
  CLIResult r = InstallCLI(env_, "", false);
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "Installed " + env_.copy,
                         "Linked " + Link() + " -> " + env_.copy}));
  EXPECT_EQ(ReadText(Link()), "engine");
  // The copy now holds the same text as self, so it is not installed again and copies_ stays 1. In
  // the next test the same reported build with a different text leads to an update.
  r = InstallCLI(env_, "", false);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"Already linked: " + Link() +
                                               " -> " + env_.copy}));
  EXPECT_EQ(copies_, 1);
}

TEST_F(InstallCLITest, NewerCopyIsKeptOlderReplaced) {
  std::filesystem::create_directories(env_.store_dir + "/bin");
  WriteText(env_.copy, "older engine");
  version_ = "1";
  CLIResult r = InstallCLI(env_, "", false);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.lines[0], "Updated " + env_.copy + " from " + env_.self);
  WriteText(env_.copy, "newer engine");
  // The copy is kept only if this number is above the build of the test binary itself.
  version_ = "99999";
  r = InstallCLI(env_, "", false);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.lines[0], "Kept " + env_.copy +
                            " (brevane 0.0.1 (99999)): it is newer than this "
                            "binary (" +
                            VersionText() + ")");
  EXPECT_EQ(ReadText(env_.copy), "newer engine");
}

TEST_F(InstallCLITest, ForeignFilesNeedForceOurLinksDoNot) {
  std::filesystem::create_directories(env_.home + "/.local/bin");
  WriteText(Link(), "someone else's");
  CLIResult r = InstallCLI(env_, "", false);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().message(),
            Link() +
                " exists and is not Brevane's link; rerun with --force to "
                "replace it");
  EXPECT_EQ(ReadText(Link()), "someone else's");
  ASSERT_TRUE(InstallCLI(env_, "", true).status);
  // read_symlink fails on a regular file, so this also shows that the foreign file gave way to a
  // link.
  EXPECT_EQ(std::filesystem::read_symlink(Link()), env_.copy);

  // Removes the link itself, not the copy it points to.
  std::filesystem::remove(Link());
  std::filesystem::create_symlink("/elsewhere/brevane", Link());
  r = InstallCLI(env_, "", false);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().message(),
            Link() +
                " links to /elsewhere/brevane, not Brevane's copy; rerun "
                "with --force to replace it");
  std::filesystem::remove(Link());
  // The target lies in the store but is not the current copy, and nothing exists there. The path
  // alone makes the link ours, so it is redirected without force.
  std::filesystem::create_symlink(env_.store_dir + "/old/brevane", Link());
  ASSERT_TRUE(InstallCLI(env_, "", false).status);
  EXPECT_EQ(std::filesystem::read_symlink(Link()), env_.copy);
  // No temporary link is left behind.
  for (const auto& e :
       std::filesystem::directory_iterator(env_.home + "/.local/bin")) {
    EXPECT_EQ(e.path().filename(), "brevane");
  }
}

TEST_F(InstallCLITest, NotesForLoginShellAndShadowing) {
  login_path_ = "/usr/bin";
  std::filesystem::create_directories(dir_.path() + "/early");
  WriteText(dir_.path() + "/early/brevane", "other");
  env_.path = dir_.path() + "/early:" + env_.home + "/.local/bin";
  CLIResult r = InstallCLI(env_, "", false);
  ASSERT_TRUE(r.status);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_TRUE(r.lines[2].starts_with(
      "Note: ~/.local/bin is not on your login shell's PATH"));
  EXPECT_TRUE(r.lines[2].ends_with("export PATH=\"$HOME/.local/bin:$PATH\""));
  EXPECT_EQ(r.lines[3], "Note: " + dir_.path() +
                            "/early/brevane comes first on PATH, so `brevane` "
                            "runs that one, not " +
                            Link() + ".");
}

TEST(LoginPath, HungShellIsGivenUp) {
  TempDir dir;
  const std::string shell = dir.path() + "/slow-shell";
  WriteText(shell, "#!/bin/sh\nsleep 30\n");
  ::chmod(shell.c_str(), 0700);
  const auto t0 = std::chrono::steady_clock::now();
  auto p = LoginPath(shell, proc::Run);
  EXPECT_FALSE(p);
  // The bound lies between the 3 second limit and the script's 30 second sleep: a slow machine
  // still passes, but waiting for the script to end does not.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  // Only the fixed opening of the note, 44 characters, is compared.
  EXPECT_EQ(LocalBinNote("/h/.local/bin", "/h", p).substr(0, 44),
            "Note: couldn't read your login shell's PATH.");
}

// The number in parentheses decides: 120 is above 113 and the copy stays, while an equal build or
// output without a number lets it be replaced. The last case differs from the third only in its
// flag, which keeps the copy.
TEST(ReplaceAgentCopy, BuildNumbers) {
  EXPECT_FALSE(ReplaceAgentCopy("113", "brevane 0.1.20 (120)\n", false));
  EXPECT_TRUE(ReplaceAgentCopy("113", "brevane 0.1.13 (113)\n", false));
  EXPECT_TRUE(ReplaceAgentCopy("113", "", false));  // an older build
  EXPECT_TRUE(ReplaceAgentCopy("113", "garbage", false));
  EXPECT_FALSE(ReplaceAgentCopy("113", "", true));
}

TEST(StoredVersion, UsageOnlyAndHungCopies) {
  auto usage = [](const proc::RunSpec&) -> Result<proc::RunResult> {
    proc::RunResult r;
    r.exited = true;
    r.code = 2;
    r.err = "usage: brevane scan ...\n";
    return r;
  };
  // A copy that exits with a usage error still gives a result, the empty version, which
  // ReplaceAgentCopy above treats as an older build.
  auto v = StoredVersion("/c", usage);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "");
  std::vector<std::chrono::milliseconds> limits;
  auto hung = [&](const proc::RunSpec& s) -> Result<proc::RunResult> {
    limits.push_back(s.limit);
    proc::RunResult r;
    r.timed_out = true;
    return r;
  };
  // A copy that never answers is an error instead. It is tried twice, with 3 and then 20 seconds,
  // and the message names the second limit.
  v = StoredVersion("/c", hung);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message(),
            "couldn't run it to check its version: no answer in 20s");
  EXPECT_EQ(limits, (std::vector<std::chrono::milliseconds>{
                        std::chrono::seconds(3), std::chrono::seconds(20)}));
}

}  // namespace
}  // namespace brevane::agent
