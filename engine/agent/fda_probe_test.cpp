/*
 * Tests the Full Disk Access probe with temporary files in place of the protected paths. Most
 * cases need the consent rules on, because without them the probe answers at once and opens
 * nothing. Tests swap the probe's parts through SetFdaProbe, which changes state shared by the
 * whole process, so the defaults must be put back afterwards. One case holds a probe task open to
 * check the time limit and the rule of one task at a time.
 */
#include "agent/fda_probe.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "agent/consent.h"

namespace brevane::agent {
namespace {

class FdaProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "brevane-fda-XXXXXX")
            .string();
    // mkdtemp fills in the XXXXXX in place, so dir_ can be set only after it.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ + "/open.db") << "x";
    std::filesystem::create_directory(dir_ + "/locked");
    std::ofstream(dir_ + "/locked/TCC.db") << "x";
    ::chmod((dir_ + "/locked").c_str(), 0700);
  }
  void TearDown() override {
    // The parts outlive the test, and a lambda left in them could still point at this fixture.
    SetFdaProbe(FdaProbe());
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  // Built before SetUp and destroyed after TearDown, so the whole test runs under the consent
  // rules.
  GuardedConsentForTest guarded_;
};

// Linux guards no folder: access is granted and known without a probe.
TEST(FdaProbe, NoConsentMeansGrantedWithoutProbing) {
  // This test runs without the fixture, so the consent flag is off; a call to the probe would
  // itself fail the test.
  FdaProbe probe;
  probe.probe = [](const std::vector<std::string>&) {
    ADD_FAILURE() << "probed";
    return FdaAnswer{};
  };
  SetFdaProbe(probe);
  EXPECT_EQ(ProbeFullDiskAccess("/home/ann"), (FdaAnswer{true, true}));
  SetFdaProbe(FdaProbe());
}

TEST_F(FdaProbeTest, CandidatesInOrder) {
  EXPECT_EQ(FdaCandidates("/home/ann"),
            (std::vector<std::string>{
                "/Library/Application Support/com.apple.TCC/TCC.db",
                "/home/ann/Library/Application Support/com.apple.TCC/TCC.db",
                "/home/ann/Library/Safari", "/home/ann/Library/Mail",
                "/home/ann/Library/Messages"}));
}

TEST_F(FdaProbeTest, ProbePathsAnswers) {
  EXPECT_EQ(ProbePaths({dir_ + "/missing", dir_ + "/also-missing"}),
            (FdaAnswer{false, false}));
  // A folder proves access as well, since it can be opened read-only. The missing path before it
  // does not end the search.
  EXPECT_EQ(ProbePaths({dir_ + "/missing", dir_}), (FdaAnswer{true, true}));
  // With nothing to open there is no refusal either, so the answer is unknown.
  EXPECT_EQ(ProbePaths({}), (FdaAnswer{false, false}));
}

// Refusals need an unprivileged process: root opens everything.
TEST_F(FdaProbeTest, RefusedOpensAreKnownDenials) {
  const std::string locked = dir_ + "/locked/TCC.db";
  const std::string open = dir_ + "/open.db";
  ::chmod(dir_.c_str(), 0755);
  ::chmod(open.c_str(), 0644);
  // Built before fork: the child only opens files.
  const std::vector<std::string> denied_paths{locked, dir_ + "/missing"};
  const std::vector<std::string> granted_paths{locked, dir_ + "/missing", open};
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because after setuid the process may no longer change it. Exit status
    // 3 makes the parent skip the test.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    FdaAnswer denied = ProbePaths(denied_paths);
    FdaAnswer granted = ProbePaths(granted_paths);
    // The verdict travels as the exit status, since a failed expectation in the child would not be
    // recorded in the parent.
    bool ok =
        denied == FdaAnswer{false, true} && granted == FdaAnswer{true, true};
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FdaProbeTest, ProbeRunsTheCandidatesOfHome) {
  FdaProbe probe;
  // Only the paths are replaced; ProbePaths still does the opening.
  probe.paths = [this](const std::string& home) {
    EXPECT_EQ(home, "/home/ann");
    return std::vector<std::string>{dir_ + "/missing", dir_ + "/open.db"};
  };
  SetFdaProbe(probe);
  EXPECT_EQ(ProbeFullDiskAccess("/home/ann"), (FdaAnswer{true, true}));

  probe.paths = [this](const std::string&) {
    return std::vector<std::string>{dir_ + "/missing"};
  };
  SetFdaProbe(probe);
  EXPECT_EQ(ProbeFullDiskAccess("/home/ann"), (FdaAnswer{false, false}));
}

TEST_F(FdaProbeTest, HungProbeAnswersUnknownAndBlocksLaterProbes) {
  std::promise<void> release;
  // The probe sits in a std::function and is copied into the task, so its captures must be
  // copyable, which a plain future is not.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  FdaProbe hung;
  hung.limit = std::chrono::milliseconds(50);
  hung.probe = [released, &started](const std::vector<std::string>&) {
    started.fetch_add(1);
    released.wait();
    return FdaAnswer{true, true};
  };
  SetFdaProbe(hung);
  EXPECT_EQ(ProbeFullDiskAccess("/h"), (FdaAnswer{false, false}));

  // A fresh, instant probe is not started while the hung one runs.
  FdaProbe instant;
  instant.paths = [this](const std::string&) {
    return std::vector<std::string>{dir_ + "/open.db"};
  };
  SetFdaProbe(instant);
  // The instant probe would have answered granted, so an unknown answer shows that the running
  // task kept it from starting.
  EXPECT_EQ(ProbeFullDiskAccess("/h"), (FdaAnswer{false, false}));
  EXPECT_EQ(started.load(), 1);

  release.set_value();
  FdaAnswer later;
  // The task clears its in-flight mark some time after the release, so this polls for about 5
  // seconds at most. The hung probe's own answer went to the slot of the first call, so a known
  // answer here comes from the instant probe.
  for (int i = 0; i < 500 && !later.known; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    later = ProbeFullDiskAccess("/h");
  }
  EXPECT_EQ(later, (FdaAnswer{true, true}));
}

}  // namespace
}  // namespace brevane::agent
