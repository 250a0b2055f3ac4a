// What happens once per launch of the interactive app and once at its end.
// At launch: the shell's duties (the command-line tool's first install,
// the login item's first registration, the agent refresh), the updater's
// start, the idle watch, the model's start and the agent's status. While
// it runs: the idle watch, which lets the updater act once the app has
// been in the background for ten minutes. At quit, whatever the road
// (the menu, the tray, the last window, a signal): the updater's last
// decision, the window state saved and the engine stopped.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/model/app_model.h"
#include "app/state/auto_updater.h"
#include "app/tasks/clock.h"

class QGuiApplication;

namespace brevane::ui {

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kIdleCheckEvery{300};
  static constexpr std::chrono::seconds kIdleAfter{600};

  // model: the model the duties reach, while it exists.
  AppDelegate(model::AutoUpdater& updater, std::shared_ptr<model::Clock> clock,
              std::function<model::AppModel*()> model,
              QObject* parent = nullptr);

  // Follows the application's active state and runs the quit duties as
  // it is about to quit.
  void attach(QGuiApplication& app);
  // The launch: the shell's own duties first, then the updater, the idle
  // watch (every kIdleCheckEvery), the model's start and the agent's
  // status.
  void launched(const std::function<void()>& duties);

  // The application became active (true) or stopped being so.
  void setActive(bool active);
  // The idle watch's firing: a step of the updater once the app has been
  // inactive for kIdleAfter, at every firing until it is active again.
  void checkIdle();
  // The quit duties.
  void quitting();

  const std::optional<kit::Time>& inactiveSince() const {
    return inactiveSince_;
  }

 private:
  model::AutoUpdater& updater_;
  std::shared_ptr<model::Clock> clock_;
  std::function<model::AppModel*()> model_;
  std::optional<kit::Time> inactiveSince_;
  bool active_ = false;
  QTimer idleWatch_;
  bool quit_ = false;
};

}  // namespace brevane::ui
