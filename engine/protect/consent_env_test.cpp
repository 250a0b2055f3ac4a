// The rules under test are those of a platform that guards folders with
// consent; Linux guards none, which the Linux tests below check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "agent/consent.h"
#include "protect/folders.h"
#include "protect/policy.h"
#include "protect/rules.h"
#include "protect/test_home.h"

namespace brevane::protect {
namespace {

class GuardedConsent : public ::testing::Environment {
 public:
  void SetUp() override { agent::SetConsentGuarded(true); }
  void TearDown() override { agent::SetConsentGuarded(false); }
};

const auto* const kGuarded =
    ::testing::AddGlobalTestEnvironment(new GuardedConsent);

class Linux : public ::testing::Test {
 protected:
  void SetUp() override { agent::SetConsentGuarded(false); }
  void TearDown() override { agent::SetConsentGuarded(true); }
};

// A home scan opens every folder but the cloud ones, and nothing is
// refused but a cloud folder.
TEST_F(Linux, OnlyCloudFoldersAreGuarded) {
  const std::string home = "/home/ann";
  EXPECT_EQ(Dirs(home),
            (std::vector<std::string>{"/home/ann/Library/Mobile Documents",
                                      "/home/ann/Library/CloudStorage"}));
  EXPECT_EQ(Excludes(home, false, false, {}), Dirs(home));
  EXPECT_FALSE(IsTCC(home, "/home/ann/Documents"));
  for (const char* path :
       {"/home/ann/Documents", "/home/ann/Desktop/x", "/home/ann/Library/Mail",
        "/home/ann/Library/Cookies", "/home/ann/Pictures/a.photoslibrary",
        "/home/ann/Music/Music"}) {
    EXPECT_EQ(Refused(home, path, false, false, {}), "") << path;
    EXPECT_FALSE(Touches(home, path)) << path;
  }
  EXPECT_THAT(
      Refused(home, "/home/ann/Library/CloudStorage/Drive", false, false, {}),
      ::testing::HasSubstr("is a cloud folder"));
}

// The scan's policy: a protected root of macOS is scanned, an allow list
// (the app's saved one) is accepted, the probe says granted.
TEST_F(Linux, PolicyOfAHomeScan) {
  TestHome t;
  ASSERT_TRUE(t.ok());
  std::filesystem::create_directories(t.base() + "/store");
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home != nullptr ? old_home : "";
  ::setenv("HOME", t.home().c_str(), 1);
  ::setenv("BREVANE_HOME", (t.base() + "/store").c_str(), 1);
  auto home = PolicyFor(t.home(), false, true, {"Documents", "~/Nope"});
  auto docs = PolicyFor(t.home() + "/Documents", false, true, {});
  auto cloud = PolicyFor(t.home() + "/Library/CloudStorage", false, true, {});
  ::setenv("HOME", saved.c_str(), 1);
  ::unsetenv("BREVANE_HOME");
  ASSERT_TRUE(home) << home.error().message();
  EXPECT_EQ(home->Excludes(t.home()),
            (std::vector<std::string>{t.home() + "/Library/Mobile Documents",
                                      t.home() + "/Library/CloudStorage"}));
  EXPECT_TRUE(home->Allow.empty());
  ASSERT_TRUE(docs) << docs.error().message();
  EXPECT_TRUE(docs->Excludes(t.home() + "/Documents").empty());
  ASSERT_FALSE(cloud);
  EXPECT_THAT(cloud.error().message(),
              ::testing::HasSubstr("is a cloud folder"));
}

}  // namespace
}  // namespace brevane::protect
