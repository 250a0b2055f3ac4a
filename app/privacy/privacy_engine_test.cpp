// The privacy values over the real engine's `status` replies, on a home of
// its own, with the engine's consent switch off (this platform) and on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/client/engine.h"
#include "app/client/engine_test_env.h"
#include "app/privacy/privacy_memory.h"
#include "app/privacy/privacy_reply.h"
#include "app/privacy/privacy_review.h"
#include "app/privacy/protected_folders.h"
#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
using engine_env::EnvWith;
using engine_env::RunEngine;
using files::testing::TempDir;

constexpr char kEngineIdentity[] = "inode:7";
constexpr double kEngineNow = 1'800'000'000;

class PrivacyEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"Desktop", "Documents", "Pictures"}) {
      fs::create_directories(home_ + "/" + d);
      std::ofstream(home_ + "/" + d + "/f") << std::string(5000, 'x');
    }
    fs::create_directories(dir_.path() + "/store");
  }
  Engine::Environment Env() const {
    Engine::Environment env =
        EnvWith({{"BREVANE_HOME", dir_.path() + "/store"}, {"HOME", home_}});
    env.erase("XDG_DATA_HOME");
    return env;
  }
  Response Status() const {
    Engine engine(BREVANE_BINARY, {"serve", "--stdio"}, Env());
    Engine::Reply reply = engine.call("status", Json::object());
    EXPECT_TRUE(reply.has_value()) << reply.error().description();
    return reply.value_or(Response{});
  }
  void Scan() const { RunEngine({"scan", "--json", home_}, Env()); }

  TempDir dir_;
  std::string home_ = dir_.path() + "/home";
  std::shared_ptr<UserDefaults> defaults_ =
      std::make_shared<UserDefaults>(dir_.path() + "/defaults.json");
  PrivacyMemory memory_{
      [](const char*) { return std::optional<std::string>(); }, defaults_};
};

// This platform asks no one: nothing is undecided or bannered, and the app
// may look anywhere but in the cloud folders.
TEST_F(PrivacyEngineTest, SwitchOff) {
  for (bool scanned : {false, true}) {
    if (scanned) Scan();
    const std::optional<PrivacyDoc> doc = privacyFrom(Status(), std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->fullDiskAccess);
    EXPECT_TRUE(doc->fullDiskAccessKnown);
    EXPECT_TRUE(doc->folders.empty());
    EXPECT_FALSE(memory_.undecided(doc, scanned ? 1 : 0, kEngineIdentity));
    EXPECT_FALSE(memory_.showBanner(doc, kEngineIdentity, kEngineNow));
    EXPECT_EQ(doc->still(memory_.allowed(kEngineIdentity)),
              (PrivacyDoc::Still{}));
    EXPECT_TRUE(ProtectedFolders::mayLook(home_ + "/Desktop/f",
                                          doc->fullDiskAccess, {}, home_));
    EXPECT_FALSE(ProtectedFolders::mayLook(home_ + "/Library/CloudStorage/x",
                                           doc->fullDiskAccess, {}, home_));
    const PrivacyReview review(*doc, {}, {});
    ASSERT_EQ(review.rows().size(), 1u);
    EXPECT_EQ(review.rows()[0].state, PrivacyReview::State::granted);
  }
}

TEST_F(PrivacyEngineTest, SwitchOn) {
  engine_env::GuardedConsent guarded;
  // Full Disk Access is unknown: a first run is undecided, no banner is
  // snoozed away.
  std::optional<PrivacyDoc> doc = privacyFrom(Status(), std::nullopt);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->fullDiskAccessKnown);
  ASSERT_EQ(doc->folders.size(), 3u);
  EXPECT_EQ(doc->folders[0].label, "~/Desktop");
  EXPECT_TRUE(memory_.undecided(doc, 0, kEngineIdentity));

  // After a scan the guarded folders need permission, with no size known.
  Scan();
  doc = privacyFrom(Status(), doc);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->needing().size(), 3u);
  EXPECT_EQ(doc->still(memory_.allowed(kEngineIdentity)).count, 3);
  memory_.answer("~/Desktop", true, kEngineIdentity);
  EXPECT_EQ(doc->still(memory_.allowed(kEngineIdentity)).count, 2);
  EXPECT_TRUE(memory_.showBanner(doc, kEngineIdentity, kEngineNow));
  EXPECT_FALSE(memory_.undecided(doc, 1, kEngineIdentity)) << "access unknown";

  // The probe finds a place it can open: access known and granted.
  fs::create_directories(home_ + "/Library/Mail");
  doc = privacyFrom(Status(), doc);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->fullDiskAccessKnown);
  EXPECT_TRUE(doc->fullDiskAccess);
  EXPECT_FALSE(memory_.showBanner(doc, kEngineIdentity, kEngineNow));
}

}  // namespace
}  // namespace brevane::kit
