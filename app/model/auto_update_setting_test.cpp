// The automatic-update switch over a store folder of the test's own.
#include "app/model/auto_update_setting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/model/testing/test_support.h"
#include "files/temp_dir_for_test.h"
#include "files/temp_file.h"

namespace brevane::model {
namespace {

using files::testing::TempDir;
using files::testing::WriteText;

TEST(AutoUpdateSettingTest, SetsTheSwitchAndSaysWhyItCannot) {
  testing::App();
  TempDir store;
  // With release false, this variable is what permits writing; readOnly below uses the same folder
  // without it and is refused.
  const auto env = kit::EnvOf({{"BREVANE_HOME", store.path()}});
  AutoUpdateSetting updates(kit::AutoUpdateStore(store.path()), env, false);
  EXPECT_TRUE(updates.editable()) << "a scratch store may be changed";
  EXPECT_TRUE(updates.enabled());
  EXPECT_EQ(updates.lastCheck(), std::nullopt);
  updates.set(false);
  EXPECT_EQ(updates.problem(), std::nullopt);
  EXPECT_FALSE(updates.enabled());
  EXPECT_EQ(files::ReadFile(store.path() + "/config.json").value_or(""),
            "{\n  \"autoUpdate\": false\n}\n");

  // An array is valid JSON but has no keys to set. The write fails and leaves the file alone, and
  // the read back turns the switch from the false stored above to its default, on.
  WriteText(store.path() + "/config.json", "[1]");
  updates.set(false);
  EXPECT_EQ(updates.problem(), store.path() +
                                   "/config.json is not a JSON object; fix "
                                   "or remove it");
  EXPECT_TRUE(updates.enabled()) << "a file that is no object reads as on";
  EXPECT_EQ(files::ReadFile(store.path() + "/config.json").value_or(""), "[1]");

  AutoUpdateSetting readOnly(kit::AutoUpdateStore(store.path()), kit::EnvOf({}),
                             false);
  EXPECT_FALSE(readOnly.editable());
  // set() returns before it reaches the store.
  readOnly.set(false);
  EXPECT_EQ(files::ReadFile(store.path() + "/config.json").value_or(""), "[1]");
}

// Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
// plain open would hang the constructor or refresh(). Both reads must return and fall back to on
// and no last check.
TEST(AutoUpdateSettingTest, FifosInTheStoreDoNotHoldTheReads) {
  testing::App();
  TempDir store;
  for (const char* name : {"/config.json", "/update-state.json"})
    ASSERT_EQ(::mkfifo((store.path() + name).c_str(), 0600), 0);
  AutoUpdateSetting updates(kit::AutoUpdateStore(store.path()), kit::EnvOf({}),
                            true);
  EXPECT_TRUE(updates.enabled());
  EXPECT_EQ(updates.lastCheck(), std::nullopt);
  updates.refresh();
  EXPECT_TRUE(updates.enabled());
}

}  // namespace
}  // namespace brevane::model
