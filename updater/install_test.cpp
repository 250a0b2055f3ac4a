// The helper as the app runs it: a real program in a real bundle, signed
// with keys made here, against staged copies signed, changed or not.
#include "updater/install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "codesig/team.h"
#include "files/temp_dir_for_test.h"
#include "updater/swap.h"
#include "updater/test_support.h"

namespace brevane::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using codesig::KeyPair;
using codesig::NewKeyPair;
using codesig::testing::PutFile;
using files::testing::ReadText;
using files::testing::TempDir;
using testing::MakeAppBundle;
using testing::RunHelper;

class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = dir_.path() + "/Brevane.app";
    staged_ = dir_.path() + "/.Brevane.app.new";
    MakeAppBundle(app_, &key_, "12");
  }
  std::string Build(const std::string& root) {
    return ReadText(root + "/Contents/Info.plist");
  }
  TempDir dir_;
  KeyPair key_ = NewKeyPair();
  std::string app_, staged_;
};

TEST_F(HelperTest, CheckAcceptsOnlyCopiesSignedByTheAppsKey) {
  const std::string team = codesig::TeamOf(key_.Public);
  const KeyPair other = NewKeyPair();
  struct Case {
    const char* name;
    std::function<void(const std::string& staged)> make;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {"same key", [&](auto& s) { MakeAppBundle(s, &key_, "13"); }, 0, ""},
      {"other key", [&](auto& s) { MakeAppBundle(s, &other, "13"); }, 1,
       "brevane-updater: the new copy doesn't satisfy this build's "
       "requirement (team " +
           team + "): signed by another key (team " +
           codesig::TeamOf(other.Public) + ")\n"},
      {"changed after signing",
       [&](auto& s) {
         MakeAppBundle(s, &key_, "13");
         PutFile(s + "/Contents/MacOS/Brevane", "#!/bin/sh\necho evil\n", 0755);
       },
       1,
       "brevane-updater: the new copy doesn't satisfy this build's "
       "requirement (team " +
           team + "): changed entry \"Contents/MacOS/Brevane\"\n"},
      {"extra file",
       [&](auto& s) {
         MakeAppBundle(s, &key_, "13");
         PutFile(s + "/Contents/MacOS/extra", "x");
       },
       1,
       "brevane-updater: the new copy doesn't satisfy this build's "
       "requirement (team " +
           team + "): extra entry \"Contents/MacOS/extra\"\n"},
      {"unsigned", [&](auto& s) { MakeAppBundle(s, nullptr, "13"); }, 1,
       "brevane-updater: the new copy doesn't satisfy this build's "
       "requirement (team " +
           team + "): not signed\n"},
      {"empty placeholder", [&](auto& s) { fs::create_directory(s); }, 1,
       "requirement (team " + team + "): not signed\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(staged_);
    c.make(staged_);
    const auto r = RunHelper(app_, {"--check", app_, staged_});
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.code == 0 ? "ok\n" : "") << c.name;
    EXPECT_TRUE(r.err.ends_with(c.err)) << c.name << ": " << r.err;
    // The check form changes nothing on disk.
    EXPECT_TRUE(fs::exists(staged_)) << c.name;
  }
}

TEST_F(HelperTest, CheckPlaceAcceptsThePlaceBeforeAnyDownload) {
  fs::create_directory(staged_);
  auto r = RunHelper(app_, {"--check-place", app_, staged_});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  r = RunHelper(app_, {"--check-place", app_, dir_.path() + "/other"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "brevane-updater: new copy must be " + staged_ + ", not " +
                       dir_.path() + "/other\n");
}

TEST_F(HelperTest, DevelopmentHelperChecksThePlaceOnly) {
  TempDir dev;
  const std::string app = dev.path() + "/Brevane.app";
  MakeAppBundle(app, nullptr);
  fs::create_directory(dev.path() + "/.Brevane.app.new");
  const auto r =
      RunHelper(app, {"--check", app, dev.path() + "/.Brevane.app.new"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(HelperTest, HelperOfAChangedBundleRefusesEverything) {
  PutFile(app_ + "/Contents/Resources/added", "x");
  MakeAppBundle(staged_, &key_, "13");
  const auto r = RunHelper(app_, {"--check", app_, staged_});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "brevane-updater: can't read this updater's own signature: extra "
            "entry \"Contents/Resources/added\"\n");
}

TEST_F(HelperTest, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"--check", app_}, {"1", app_, staged_}, {}}) {
    EXPECT_EQ(RunHelper(app_, args).code, 2);
  }
}

// The whole install: the app quits a second after the helper starts; the
// new copy takes its place, the old one goes, the download marks come off
// and the new app is reopened with the helper's environment.
TEST_F(HelperTest, InstallSwapsAfterTheAppQuitsAndReopens) {
  MakeAppBundle(staged_, &key_, "13");
  const bool marks = ::lsetxattr((staged_ + "/Contents/Info.plist").c_str(),
                                 "user.xdg.origin.url", "https://x", 9, 0) == 0;
  ::lsetxattr(staged_.c_str(), "user.xdg.referrer.url", "https://y", 9, 0);
  const pid_t app = ::fork();
  if (app == 0) {
    ::usleep(1000000);
    ::_exit(0);
  }
  std::thread reaper([app] { ::waitpid(app, nullptr, 0); });
  const std::string mark = dir_.path() + "/reopened";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("BREVANE_MARK=" + mark);
  env.push_back("BREVANE_MARK_TEXT=hello from the new app");
  const auto r = RunHelper(app_, {std::to_string(app), app_, staged_}, env);
  reaper.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(Build(app_).find("<string>13</string>"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged_)));
  if (marks) {
    char buf[16];
    EXPECT_LT(::lgetxattr((app_ + "/Contents/Info.plist").c_str(),
                          "user.xdg.origin.url", buf, sizeof buf),
              0);
    EXPECT_LT(
        ::lgetxattr(app_.c_str(), "user.xdg.referrer.url", buf, sizeof buf), 0);
  }
  for (int i = 0; i < 500 && !fs::exists(mark); ++i) ::usleep(10000);
  ::usleep(50000);
  EXPECT_EQ(ReadText(mark), "hello from the new app");
}

TEST_F(HelperTest, InstallWithoutReopening) {
  MakeAppBundle(staged_, &key_, "13");
  const std::string mark = dir_.path() + "/reopened";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("BREVANE_MARK=" + mark);
  const auto r =
      RunHelper(app_, {"--no-relaunch", "99999999", app_, staged_}, env);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Build(app_).find("<string>13</string>"), std::string::npos);
  ::usleep(200000);
  EXPECT_FALSE(fs::exists(mark));
}

TEST_F(HelperTest, RefusedInstallLeavesTheAppAndRemovesOnlyTheStagedName) {
  const KeyPair other = NewKeyPair();
  MakeAppBundle(staged_, &other, "13");
  auto r = RunHelper(app_, {"--no-relaunch", "99999999", app_, staged_});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(Build(app_).find("<string>12</string>"), std::string::npos);
  EXPECT_FALSE(fs::exists(staged_));

  // Another name is never touched.
  const std::string elsewhere = dir_.path() + "/Other.app";
  MakeAppBundle(elsewhere, &other, "13");
  r = RunHelper(app_, {"--no-relaunch", "99999999", app_, elsewhere});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::exists(elsewhere + "/Contents/Info.plist"));
}

TEST_F(HelperTest, AFailedReopeningIsAFailureAfterTheSwap) {
  MakeAppBundle(staged_, &key_, "13", 0644);  // the app cannot be run
  const auto r = RunHelper(app_, {"99999999", app_, staged_});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
  EXPECT_NE(Build(app_).find("<string>13</string>"), std::string::npos);
  EXPECT_FALSE(fs::exists(staged_));
}

// The states of an install that real processes cannot reach on demand.
TEST(Install, AnAppThatDoesNotQuitCancelsTheUpdate) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  fs::create_directories(app);
  fs::create_directories(staged + "/Contents");
  Probes p;
  p.ownTeam = [] { return std::string(); };
  std::chrono::milliseconds asked{};
  p.waitExit = [&](int, std::chrono::milliseconds limit) {
    asked = limit;
    return false;
  };
  auto s = Install(4242, app, staged, p, [](const Error&) {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "Brevane (pid 4242) did not quit; update cancelled");
  EXPECT_EQ(asked, std::chrono::milliseconds(60000));
  EXPECT_TRUE(fs::exists(app));
  EXPECT_FALSE(fs::exists(staged));
}

TEST(Install, ThePlaceIsCheckedAgainAfterTheWait) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  fs::create_directories(app);
  fs::create_directories(staged);
  Probes p;
  p.ownTeam = [] { return std::string(); };
  p.waitExit = [&](int, std::chrono::milliseconds) {
    // While the helper waited, the copy was replaced by a link.
    fs::remove(staged);
    fs::create_symlink(app, staged);
    return true;
  };
  auto s = Install(4242, app, staged, p, [](const Error&) {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            staged + " is not a folder (symlinks are refused)");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(app)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged)));
}

TEST(Swap, ExchangesRemovesTheOldCopyAndClearsMarks) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  PutFile(app + "/old", "old");
  PutFile(staged + "/b/new", "new");
  PutFile(staged + "/a", "a");
  fs::create_symlink("a", staged + "/link");
  for (const std::string& p : {staged, staged + "/a", staged + "/b/new"}) {
    ::lsetxattr(p.c_str(), "user.xdg.origin.url", "u", 1, 0);
  }
  std::vector<std::string> warnings;
  ASSERT_TRUE(Swap(app, staged,
                   [&](const Error& e) { warnings.push_back(e.message()); }));
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(ReadText(app + "/b/new"), "new");
  EXPECT_FALSE(fs::exists(staged));
  char buf[4];
  for (const std::string& p : {app, app + "/a", app + "/b/new"}) {
    EXPECT_LT(::lgetxattr(p.c_str(), "user.xdg.origin.url", buf, sizeof buf), 0)
        << p;
  }

  auto s = Swap(app, dir.path() + "/missing", [](const Error&) {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "swap " + dir.path() + "/missing and " + app +
                                     ": no such file or directory");
}

// An old copy that cannot be removed is only a warning: the new app is in
// place and the run goes on.
TEST(Swap, AnOldCopyThatStaysIsAWarning) {
  TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  PutFile(app + "/locked/old", "old");
  PutFile(staged + "/new", "new");
  // Root removes files from folders it may not write to; an immutable
  // file stops even root.
  const std::string locked = app + "/locked/old";
  int flags = FS_IMMUTABLE_FL;
  const int fd = ::open(locked.c_str(), O_RDONLY);
  const bool immutable =
      ::geteuid() == 0 && fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (!immutable) ::chmod((app + "/locked").c_str(), 0500);
  std::vector<std::string> warnings;
  ASSERT_TRUE(Swap(app, staged,
                   [&](const Error& e) { warnings.push_back(e.message()); }));
  EXPECT_EQ(ReadText(app + "/new"), "new");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("remove " + staged + "/locked/old: "))
      << warnings[0];
  EXPECT_TRUE(fs::exists(staged + "/locked/old"));
  flags = 0;
  if (immutable) ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  if (fd >= 0) ::close(fd);
  ::chmod((staged + "/locked").c_str(), 0700);
}

}  // namespace
}  // namespace brevane::updater
