// Keeps the app up to date without asking: about once a day it asks the
// feed and stages a newer signed release in the background; the staged
// copy is installed when the app has been idle in the background and is
// not busy (then the app quits and reopens), or at quit (not reopened).
// What to do at each moment is AutoUpdate::decide's; this gathers the
// facts and carries the answer out. It shows nothing: everything goes to
// the update log. Main thread only.
//
// One staging at a time: once any update path has handed a copy to the
// updater, nothing more happens in this run, and only the copy this
// updater staged (the same folder it verified) is ever removed by it.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "app/update/auto_update.h"
#include "app/update/auto_update_store.h"
#include "app/update/staged_stamp.h"
#include "release/appcast.h"
#include "release/update_error.h"

namespace brevane::model {

class AutoUpdater : public QObject {
  Q_OBJECT

 public:
  using Offer = kit::UpdateResult<std::optional<kit::AppcastEntry>>;
  using Staged = kit::UpdateResult<std::string>;

  struct Work {
    // Without work given, the updater does nothing, as in a development
    // build.
    bool development = true;
    kit::AutoUpdateStore store{""};
    // The staging place beside the installed app; none where the app
    // cannot be updated.
    std::optional<std::string> stagingPlace;
    std::function<kit::AutoUpdate::Time()> now;
    // The app is not the active one.
    std::function<bool()> background;
    // Asks the feed; calls back once on the main thread.
    std::function<void(std::function<void(Offer)>)> newest;
    // Stages the entry on a worker; calls back once on the main thread.
    std::function<void(const kit::AppcastEntry&, std::function<void(Staged)>)>
        stage;
    // The staged copy is still the signed release of the entry.
    std::function<kit::UpdateResult<void>(const std::string&,
                                          const kit::AppcastEntry&)>
        verify;
    std::function<kit::UpdateResult<void>(const std::string&, bool relaunch)>
        handOff;
    // Whether any update path handed a copy over in this run.
    std::function<bool()> handedOff;
    // Removes a staged copy (renamed aside first).
    std::function<void(const std::string&)> remove;
    std::function<void()> quit;
    std::function<void(const std::string&)> log;
  };

  // Why the app asks for a step.
  enum class Trigger { idle };

  AutoUpdater();
  explicit AutoUpdater(Work work, QObject* parent = nullptr);

  // The one updater of the running app; the shell gives it its work.
  static AutoUpdater& shared();
  void setWork(Work work) { work_ = std::move(work); }

  // Removes a leftover staged copy, takes the launch step and starts the
  // hourly timer; once.
  virtual void start();
  // An idle moment the app reports; busy: work an update must not
  // interrupt is running (AppModel::updateBusy).
  virtual void step(Trigger trigger, bool busy);
  // One decision at a moment (launch, timer, idle).
  void step(kit::AutoUpdate::Moment moment, bool busy);
  // The decision at quit, run to its end before the app goes; never waits
  // for a signature check.
  virtual void quitting(bool busy);

  bool started() const { return timer_.isActive(); }
  bool working() const { return working_; }
  const std::optional<std::string>& stagedPath() const { return path_; }

 private:
  bool idleRun() const;
  kit::AutoUpdate::Candidate stagedCandidate();
  kit::AutoUpdate::Candidate quickCandidate();
  kit::AutoUpdate::Situation situation(kit::AutoUpdate::Moment moment,
                                       bool busy,
                                       kit::AutoUpdate::Candidate c) const;
  void check(bool busy);
  void checkFailed(const kit::UpdateError& error);
  void perform(kit::AutoUpdate::Action action);
  void forget();

  Work work_;
  QTimer timer_;
  bool working_ = false;
  std::optional<kit::AppcastEntry> staged_;
  std::optional<std::string> path_;
  std::optional<kit::StagedStamp> verifiedStamp_;
  // The folder this updater staged, by its file id.
  std::optional<std::uint64_t> ownFolder_;
};

}  // namespace brevane::model
