// The Settings views as off-screen runs draw them: posed controllers in
// place of live ones, so a render shows what the options ask for and
// nothing reaches the engine, the store or the user's settings.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/auto_update_setting.h"
#include "app/model/config_controller.h"
#include "app/model/login_item_controller.h"
#include "app/records/rfc3339.h"
#include "app/settings/user_defaults.h"
#include "app/ui/settings/settings_view.h"

namespace brevane::ui::Offscreen {

using Args = std::vector<std::string>;

// Background watching's block of the Settings window over the model's
// agent, posed by --agent (on, off, stale or none), at the real time.
std::unique_ptr<QWidget> GeneralSettingsView(model::AppModel& model,
                                             const Args& args);

// The whole form over controllers posed by the options (--agent,
// --scan-every, --throttle, --history-budget, --login, --auto-update,
// --measuring, --last-outcome, --hover-throttle) at now. It lives as long
// as the preview.
class SettingsPreview {
 public:
  SettingsPreview(model::AppModel& model, const Args& args, kit::Time now);
  SettingsPreview(const SettingsPreview&) = delete;
  SettingsPreview& operator=(const SettingsPreview&) = delete;
  ~SettingsPreview();

  // The form, once; its owner is whoever takes it.
  SettingsView* takeView();

 private:
  std::shared_ptr<kit::UserDefaults> defaults_;
  model::ConfigController config_;
  model::LoginItemController login_;
  model::AutoUpdateSetting updates_;
  SettingsView* view_;
  bool taken_ = false;
};

}  // namespace brevane::ui::Offscreen
