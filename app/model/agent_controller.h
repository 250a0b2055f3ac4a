// Background watching from the app: the agent turned on and off, and its
// state read, through the bundle's engine (`agent install`, `agent
// uninstall`, `agent status`), each run on a thread of its own while the
// main thread only awaits the result. Without a bundled engine
// (development and test runs, outside a bundle) nothing ever runs and the
// status stays unknown.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/agent/background_watch.h"
#include "app/agent/bundled_engine.h"
#include "app/bundle/env_lookup.h"
#include "app/settings/user_defaults.h"
#include "app/tasks/task.h"

namespace brevane::model {

class AgentController : public QObject {
  Q_OBJECT

 public:
  using Status = kit::BackgroundWatch::Status;

  // Set once the user answered the offer to watch (turned watching on, or
  // put the card away); never cleared.
  static constexpr char kAnsweredKey[] = "backgroundWatchAnswered";

  // A pose for off-screen renders: the card's visibility and the status
  // the settings row shows. Touches nothing.
  struct Preview {
    bool card = false;
    std::optional<Status> status;
    friend bool operator==(const Preview&, const Preview&) = default;
  };

  // helper: the bundle's engine (kit::CLIInstaller::helper), read once.
  AgentController(std::optional<std::string> helper,
                  std::shared_ptr<kit::UserDefaults> defaults,
                  kit::EnvLookup env, QObject* parent = nullptr);

  bool canInstall() const { return helper_.has_value(); }

  // Whether the user answered the offer, read from the defaults each time
  // (another window or process may have answered).
  bool answered() const;
  // The offer put away ("Not now"): answered, and said so.
  void answerOffer();

  // The last status read; none before the first and after a failed one.
  const std::optional<Status>& status() const { return status_; }
  // An install or uninstall runs.
  bool busy() const { return busy_; }
  // The last failed turn-on or turn-off, the engine's output included (to
  // be shown as plain text); cleared by the next success.
  const std::optional<std::string>& problem() const { return problem_; }
  // The permissions decision runs: watching may not be turned on.
  bool held() const { return held_; }
  void setHeld(bool held);

  // Reads `agent status`. Refreshes may overlap; only the one started last
  // sets the status, so an older reply never overwrites a newer one.
  Task<void> refresh();
  // `agent install` unless held or busy, then a refresh; a loaded agent
  // clears the Full Disk Access note's dismissal.
  Task<void> turnOn();
  // `agent uninstall` unless busy (held does not stop it), then a refresh.
  Task<void> turnOff();

  std::optional<Preview> preview;

 signals:
  void statusChanged();
  void busyChanged();
  void problemChanged();
  void heldChanged();
  void answeredChanged();

 private:
  // Runs the helper with the arguments off the main thread; resumes with
  // its outcome on the main thread.
  Task<kit::RunOutcome> run(std::vector<std::string> args);
  // Runs an install or uninstall as busy, keeps its failure as the problem
  // (after the failure's sentence), then refreshes.
  Task<void> change(std::vector<std::string> args, std::string failure);
  void setBusy(bool busy);
  void setProblem(std::optional<std::string> problem);

  std::optional<std::string> helper_;
  std::shared_ptr<kit::UserDefaults> defaults_;
  kit::EnvLookup env_;
  std::optional<Status> status_;
  bool busy_ = false;
  std::optional<std::string> problem_;
  bool held_ = false;
  // Numbers the refreshes, so that one overtaken by a later one drops its
  // result.
  std::uint64_t refreshes_ = 0;
};

}  // namespace brevane::model
