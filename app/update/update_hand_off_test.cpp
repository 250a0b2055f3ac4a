/*
 * Drives the hand-off checks with a real shell script in place of the updater helper. Each test
 * writes the script through Helper, calls check or precheck, then looks at three things: the
 * result, the args file the script left, and whether the staging folder still exists. The folder
 * names in SetUp must match what UpdateRules::stagingURL derives from the app's path, because
 * precheck works out the staging path itself.
 */
#include "app/update/update_hand_off.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;
using files::testing::WriteText;

// A stand-in helper: records its arguments and whether the staging folder
// existed, then answers as told by the folder's name.
class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = dir_.path() + "/Brevane.app";
    staging_ = dir_.path() + "/.Brevane.app.new";
    fs::create_directory(app_);
  }
  // body runs after the recording and decides the output and exit status. The arguments are $1 the
  // form, $2 the app and $3 the staging folder. The first echo truncates args, so the file
  // describes the latest run alone.
  std::string Helper(const std::string& body) {
    const std::string path = dir_.path() + "/helper";
    WriteText(path, "#!/bin/sh\necho \"$@\" > " + dir_.path() +
                        "/args\n[ -d \"$3\" ] && echo staged >> " +
                        dir_.path() + "/args\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  TempDir dir_;
  std::string app_, staging_;
};

TEST_F(HandOffTest, ARefusalComesBackWithoutTheHelpersPrefix) {
  const std::string helper = Helper(
      "echo \"brevane-updater: new copy must be $(dirname \"$2\")/"
      ".Brevane.app.new, not $3\" >&2\nexit 1\n");
  fs::create_directories(staging_ + "/Contents");
  auto r = UpdateHandOff::check(helper, app_, staging_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), UpdateError::install(
                           "the updater refused to install it: new copy must "
                           "be " +
                           staging_ + ", not " + staging_));
  // The script never touches the folder, so its removal is the work of check.
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_EQ(files::testing::ReadText(dir_.path() + "/args"),
            "--check " + app_ + " " + staging_ + "\nstaged\n");
}

TEST_F(HandOffTest, AnAcceptedCopyStays) {
  fs::create_directories(staging_);
  EXPECT_TRUE(UpdateHandOff::check(Helper("echo ok\n"), app_, staging_));
  EXPECT_TRUE(fs::exists(staging_));
}

TEST_F(HandOffTest, PrecheckLeavesNoPlaceholderBehind) {
  for (const char* body :
       {"echo ok\n", "echo 'brevane-updater: no' >&2\nexit 1\n"}) {
    auto r = UpdateHandOff::precheck(Helper(body), app_);
    // The "staged" line proves that the placeholder existed while the script ran, although it is
    // gone by the next check.
    EXPECT_EQ(files::testing::ReadText(dir_.path() + "/args"),
              "--check-place " + app_ + " " + staging_ + "\nstaged\n");
    EXPECT_FALSE(fs::exists(staging_)) << body;
    if (std::string(body) == "echo ok\n") {
      EXPECT_TRUE(r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(),
                UpdateError::install("the updater refused to install it: no"));
    }
  }
}

TEST_F(HandOffTest, AHelperThatCannotStart) {
  auto r = UpdateHandOff::check(dir_.path() + "/none", app_, staging_);
  ASSERT_FALSE(r);
  // Only the start is compared, since the rest is the runner's own message.
  EXPECT_TRUE(r.error().text.starts_with("couldn't start the updater helper: "))
      << r.error().text;
}

}  // namespace
}  // namespace brevane::kit
