// For the Settings views' tests: the four controllers over scratch
// folders of the test's own, each holding a preview unless the test takes
// it away, the form made over them at a pinned time, and tasks run to
// their end on the event loop.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/model/agent_controller.h"
#include "app/model/auto_update_setting.h"
#include "app/model/config_controller.h"
#include "app/model/login_item_controller.h"
#include "app/ui/settings/settings_view.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui::testing {

// 2026-12-13T12:00:00Z
inline const kit::Time kNow{std::chrono::seconds(1'797'163'200)};
inline constexpr double kNowSeconds = 1'797'163'200;

inline kit::AgentSettings Settings() {
  kit::AgentSettings s;
  s.scanEveryText = "1h";
  s.scanEveryHours = 1;
  s.batteryMin = 30;
  s.throttleText = "50";
  s.historyBudget = 0;
  s.historyBudgetEffective = 1'000'000'000;
  return s;
}

// The four controllers over scratch folders; a preview in each unless a
// pose takes it away.
struct Rig {
  // scratchStore: BREVANE_HOME names the scratch store, so the run may
  // write the engine's settings.
  explicit Rig(bool scratchStore) {
    std::filesystem::create_directories(home);
    std::map<std::string, std::string> vars{{"HOME", home}};
    if (scratchStore) vars["BREVANE_HOME"] = store;
    env = kit::EnvOf(vars);
    config = std::make_unique<model::ConfigController>(program, env, false);
    login = std::make_unique<model::LoginItemController>(
        std::nullopt, [](std::string_view) { return std::string(); }, env,
        false);
    updates = std::make_unique<model::AutoUpdateSetting>(
        kit::AutoUpdateStore(store), env, false);
    agent =
        std::make_unique<model::AgentController>(std::nullopt, defaults, env);
    config->preview = Settings();
    login->preview = model::LoginItemController::Status::enabled;
    updates->preview =
        model::AutoUpdateSetting::Preview{true, kNow - std::chrono::hours(3)};
    agent->preview = model::AgentController::Preview{
        false, model::AgentController::Status{true, kNowSeconds - 120, 24}};
  }
  // Runs the task to its end on the event loop; false when it hung.
  bool RunToEnd(model::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    scope.spawn(Flagged(std::move(task), done));
    // A hang guard, not a timing check.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!*done && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return *done;
  }
  static model::Task<void> Flagged(model::Task<void> task,
                                   std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
  }

  // The form, after the pose.
  SettingsView& View(Appearance appearance = Appearance::dark) {
    view = std::make_unique<SettingsView>(
        SettingsControllers{*agent, *config, *login, *updates}, *defaults, env,
        kit::Json{{"CFBundleShortVersionString", "1.4"}}, appearance,
        [] { return kNow; });
    view->setFacts(facts);
    return *view;
  }

  files::testing::TempDir dir;
  std::string home = dir.path() + "/home";
  std::string store = dir.path() + "/store";
  std::string program = dir.path() + "/no-engine";
  std::shared_ptr<kit::UserDefaults> defaults =
      std::make_shared<kit::UserDefaults>(dir.path() + "/defaults.json");
  kit::EnvLookup env;
  std::unique_ptr<model::ConfigController> config;
  std::unique_ptr<model::LoginItemController> login;
  std::unique_ptr<model::AutoUpdateSetting> updates;
  std::unique_ptr<model::AgentController> agent;
  SettingsFacts facts;
  std::unique_ptr<SettingsView> view;
  model::TaskScope scope;
};

}  // namespace brevane::ui::testing
