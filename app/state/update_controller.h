// The app's manual update path and the state the update banner shows: a
// check of the feed asked for from the menu, the offer, the install that
// stages the release, hands it to brevane-updater and quits, the answer
// "up to date" or the failure. The work itself (the feed asked on the
// main thread, the staging and hand-off that block a worker thread, the
// quit) is given by the shell, so this stays free of the network.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/update/update_install.h"
#include "release/appcast.h"
#include "release/update_error.h"

namespace brevane::model {

class UpdateController : public QObject {
  Q_OBJECT

 public:
  struct State {
    enum class Kind { available, installing, failed, idle, checking, upToDate };
    Kind kind = Kind::idle;
    kit::AppcastEntry entry;  // available, installing
    std::string text;         // failed
    bool operator==(const State&) const = default;

    static State available(kit::AppcastEntry e) {
      return {Kind::available, std::move(e), {}};
    }
    static State installing(kit::AppcastEntry e) {
      return {Kind::installing, std::move(e), {}};
    }
    static State failed(std::string t) {
      return {Kind::failed, {}, std::move(t)};
    }
    static State idle() { return {}; }
    static State checking() { return {Kind::checking, {}, {}}; }
    static State upToDate() { return {Kind::upToDate, {}, {}}; }
  };

  using Offer = kit::UpdateResult<std::optional<kit::AppcastEntry>>;

  struct Work {
    // The running app, whose version the banner names.
    kit::RunningApp running;
    // The development-build refusal, or none when this build may update.
    std::function<std::optional<std::string>()> refusal;
    // Asks the feed; calls back once, on the main thread.
    std::function<void(std::function<void(Offer)>)> newest;
    // Stages the entry and hands it off with relaunch; runs on a worker.
    std::function<kit::UpdateResult<void>(const kit::AppcastEntry&)> install;
    // Ends the app once the updater has the copy.
    std::function<void()> quit;
    // Appends a line to the update log; any thread.
    std::function<void(const std::string&)> log;
  };

  explicit UpdateController(QObject* parent = nullptr);
  ~UpdateController() override;

  // The one controller of the running app.
  static UpdateController& shared();

  void setWork(Work work) { work_ = std::move(work); }
  const kit::RunningApp& running() const { return work_.running; }

  const State& state() const { return state_; }
  bool installing() const { return state_.kind == State::Kind::installing; }
  // The banner's buttons: Later, OK and Dismiss.
  void setState(State state);

  // Asks the feed, unless an install runs; with userAsked, the answer
  // "up to date" and failures are shown, otherwise they go quietly idle.
  void check(bool userAsked);
  // Stages and hands off the entry on a worker thread, then quits; a
  // failure is logged and shown.
  void install(const kit::AppcastEntry& entry);

 signals:
  void stateChanged();

 private:
  Work work_;
  State state_;
  std::thread worker_;
};

}  // namespace brevane::model
