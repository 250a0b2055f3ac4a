// The Settings window's content over the app: the form on the model's
// agent and the shell's three controllers, given what the model knows
// (the last scan, the scan history, what the saved history uses, the
// permissions still to answer) and the review that the permissions row
// opens in the main window. It follows the model as that changes.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "app/entry/offscreen_checks.h"
#include "app/records/decode.h"
#include "app/settings/user_defaults.h"
#include "app/ui/settings/settings_view.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class SettingsHost : public QObject {
  Q_OBJECT

 public:
  // openMain brings the main window to the front (after the review is
  // opened in it). The host lives as long as its form: the form's window
  // owns both.
  SettingsHost(model::AppModel& model, model::ConfigController& config,
               model::LoginItemController& login,
               model::AutoUpdateSetting& updates, kit::UserDefaults& defaults,
               std::optional<kit::Json> info, Appearance appearance,
               std::function<void()> openMain);

  // What the form shows of the model now.
  static SettingsFacts facts(model::AppModel& model,
                             std::function<void()> openMain);

  // The form; its owner is the window it is put in.
  SettingsView* view() const { return view_; }

 private:
  void follow();

  model::AppModel& model_;
  std::function<void()> openMain_;
  SettingsView* view_;
};

}  // namespace brevane::ui
