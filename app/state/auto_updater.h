// The app's self-update driver as the app delegate calls it: once at
// launch, at each idle check the user is away for, and at quit. Until the
// app updates itself it does nothing, as in a development build; the
// self-update work gives it its decisions.
#pragma once

namespace brevane::model {

class AutoUpdater {
 public:
  // Why a step is asked for.
  enum class Trigger { idle };

  virtual ~AutoUpdater() = default;

  // The one updater of the running app.
  static AutoUpdater& shared() {
    static AutoUpdater updater;
    return updater;
  }

  virtual void start() {}
  // busy: work an update must not interrupt is running
  // (AppModel::updateBusy).
  virtual void step(Trigger /*trigger*/, bool /*busy*/) {}
  // The quit-time decision, run to its end before the app goes.
  virtual void quitting(bool /*busy*/) {}
};

}  // namespace brevane::model
