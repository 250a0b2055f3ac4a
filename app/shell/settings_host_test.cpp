// What the Settings window takes from the model: no permissions section
// without a privacy document, a section without a notice when nothing
// still needs an answer, the banner's words when something does; and the
// review action opening the review and bringing the main window.
#include "app/shell/settings_host.h"

#include <gtest/gtest.h>

#include "app/bundle/env_lookup.h"
#include "app/model/app_model.h"
#include "app/privacy/privacy_text.h"
#include "app/shell/app_shell.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

using files::testing::TempDir;

kit::PrivacyDoc::Folder Folder(const std::string& name, const char* state,
                               std::optional<std::uint64_t> bytes) {
  return {"/home/u/" + name, "~/" + name, "protected", state, bytes,
          std::nullopt};
}

TEST(SettingsHostTest, ThePermissionsRowFollowsThePrivacyDocument) {
  TempDir tmp;
  const auto env = kit::EnvOf(
      {{"HOME", tmp.path()}, {"XDG_CONFIG_HOME", tmp.path() + "/config"}});
  AppShell shell(env, Bundle::of(tmp.path() + "/Brevane"), tmp.path());
  model::AppModel& model = shell.model();
  model.privacyLostPreview = false;
  int opened = 0;
  const auto open = [&] { ++opened; };

  SettingsFacts none = SettingsHost::facts(model, open);
  EXPECT_FALSE(none.onReviewPermissions) << "no document, no section";
  EXPECT_FALSE(none.permissions);

  kit::PrivacyDoc answered;
  answered.folders = {Folder("Music", "measured", 7'000'000)};
  model.setPrivacy(answered);
  SettingsFacts quiet = SettingsHost::facts(model, open);
  EXPECT_TRUE(quiet.onReviewPermissions);
  EXPECT_FALSE(quiet.permissions) << "nothing still needs an answer";

  kit::PrivacyDoc guarded;
  guarded.folders = {Folder("Desktop", "needs_permission", 2'000'000'000),
                     Folder("Documents", "needs_permission", 500'000'000)};
  guarded.needsPermission = 2;
  guarded.unmeasuredBytes = 2'500'000'000;
  model.setPrivacy(guarded);
  SettingsFacts due = SettingsHost::facts(model, open);
  ASSERT_TRUE(due.permissions);
  EXPECT_EQ(*due.permissions,
            kit::PrivacyText::banner(2, 2'500'000'000, false));
  // The form shows the same, and its Review… opens the review.
  SettingsView& view = shell.settingsView();
  EXPECT_TRUE(view.notes().contains(QString::fromStdString(*due.permissions)));
  ASSERT_NE(view.control("review"), nullptr);
  due.onReviewPermissions();
  EXPECT_TRUE(model.review().has_value());
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace brevane::ui
