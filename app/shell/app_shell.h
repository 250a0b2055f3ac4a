// The interactive app: its windows (the main window, the Settings window
// and the tray's panel), the pig in the tray, the menus and their
// shortcuts, one instance per user and store, and the launch duties
// (the command-line tool's first install and the agent refresh). The app
// model is the one link to the engine: every Scan Now goes to it, and the
// tray shows its status.
#pragma once

#include <QAction>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "app/bundle/bundle.h"
#include "app/bundle/update_log.h"
#include "app/model/app_model.h"
#include "app/model/auto_update_setting.h"
#include "app/model/config_controller.h"
#include "app/model/login_item_controller.h"
#include "app/settings/user_defaults.h"
#include "app/shell/app_delegate.h"
#include "app/shell/menu_bar_extra.h"
#include "app/shell/side_windows.h"
#include "app/ui/main/main_window.h"
#include "app/ui/style/reduce_motion.h"

namespace brevane::ui {

class SingleInstance;

class AppShell : public QObject {
  Q_OBJECT

 public:
  // root is the folder the main window shows ("--root DIR", else home).
  AppShell(kit::EnvLookup env, Bundle bundle, std::string root,
           QObject* parent = nullptr);
  ~AppShell() override;

  MainWindow& mainWindow() { return main_; }
  model::AppModel& model() { return *model_; }
  SettingsWindow& settingsWindow() { return settings_; }
  // The Settings window's form.
  SettingsView& settingsView() { return *settings_.content(); }
  PanelWindow& panel() { return panel_; }
  MenuBarExtra& menuBarExtra() { return *tray_; }
  kit::UserDefaults& defaults() { return *defaults_; }
  // The Settings window's controllers, made once.
  model::ConfigController& config() { return *config_; }
  model::LoginItemController& login() { return *login_; }
  model::AutoUpdateSetting& updates() { return *updates_; }
  AppDelegate& delegate() { return *delegate_; }
  // The desktop's reduced-motion wish, which the model and every view ask.
  const ReduceMotion& reduceMotion() const { return *reduceMotion_; }
  // The menu item with that text, or null.
  QAction* menuAction(const QString& text) const;

  void showMain();
  void showSettings();
  // Scans the shown folder, as the top bar's Scan now does.
  void scanNow();
  // Shows the folder (bytes) a later launch was asked for, and the window.
  void showRoot(std::string root);
  // Takes the hand-offs of later launches.
  void follow(SingleInstance& instance);
  // Whether anything but a window can reach the app: the tray icon is on
  // and a tray shows it.
  bool reachableWithoutWindows() const;
  // The launch through the delegate: the first-launch install and login
  // item, the agent refresh (on threads of their own), then the updater,
  // the idle watch, the model's start and the agent's status.
  void launchDuties();
  // Starts the app model: the engine, the first status and the first tree
  // the main window shows.
  void startModel();

 private:
  void buildMenus();
  // Scan Now waits while a scan runs or the permissions are decided.
  void followScanNow();
  // The tray's disk facts from the model's status.
  void followStatus();
  bool eventFilter(QObject* watched, QEvent* event) override;

  kit::EnvLookup env_;
  Bundle bundle_;
  // One store for the shell and the model, so each hears the other's
  // writes.
  std::shared_ptr<kit::UserDefaults> defaults_;
  // Before the window: the window's views read it until they go.
  std::unique_ptr<model::AppModel> model_;
  std::unique_ptr<model::ConfigController> config_;
  std::unique_ptr<model::LoginItemController> login_;
  std::unique_ptr<model::AutoUpdateSetting> updates_;
  std::unique_ptr<AppDelegate> delegate_;
  ReduceMotion* reduceMotion_;
  MainWindow main_;
  SettingsWindow settings_;
  PanelWindow panel_;
  std::unique_ptr<MenuBarExtra> tray_;
  // A status reply changes several of the model's fields one after
  // another: the tray takes them together, once they are all set.
  QTimer statusChanged_;
  QAction* scanNow_ = nullptr;
};

// The platform's application entry for the interactive app.
int RunApp(int argc, char** argv);

}  // namespace brevane::ui
