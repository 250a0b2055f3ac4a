/*
 * Drives one update state through checks and installs on the main thread, telling listeners
 * through stateChanged. Both entry points return early while an install runs and ask for a refusal
 * first. A check's answer comes back by callback; an install blocks a worker thread, which posts
 * its result back to be applied here.
 */
#include "app/state/update_controller.h"

#include <QMetaObject>
#include <QPointer>

namespace brevane::model {

UpdateController::UpdateController(QObject* parent) : QObject(parent) {}

UpdateController::~UpdateController() {
  if (worker_.joinable()) worker_.join();
}

UpdateController& UpdateController::shared() {
  static UpdateController* controller = new UpdateController;
  return *controller;
}

void UpdateController::setState(State state) {
  if (state == state_) return;
  state_ = std::move(state);
  emit stateChanged();
}

void UpdateController::check(bool userAsked) {
  if (installing()) return;
  if (auto refusal = work_.refusal ? work_.refusal() : std::nullopt) {
    setState(userAsked ? State::failed(*refusal) : State::idle());
    return;
  }
  if (!work_.newest) return;
  setState(State::checking());
  // A second check while one runs asks again; the later answer stands.
  QPointer<UpdateController> self(this);
  work_.newest([self, userAsked](Offer offer) {
    // The controller may be gone, or an install begun, by the time the feed answers; a late offer
    // must not overwrite the installing state.
    if (!self || self->installing()) return;
    if (!offer) {
      self->setState(userAsked ? State::failed(offer.error().description())
                               : State::idle());
    } else if (*offer) {
      self->setState(State::available(**offer));
    } else {
      self->setState(userAsked ? State::upToDate() : State::idle());
    }
  });
}

void UpdateController::install(const kit::AppcastEntry& entry) {
  if (installing()) return;
  if (auto refusal = work_.refusal ? work_.refusal() : std::nullopt) {
    setState(State::failed(*refusal));
    return;
  }
  setState(State::installing(entry));
  // Assigning over a joinable std::thread would terminate the program, so an earlier worker is
  // joined first.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this, entry, work = work_] {
    auto done =
        work.install
            ? work.install(entry)
            : kit::UpdateResult<void>(kit::Refuse(kit::UpdateError::install(
                  "this build has no updater helper")));
    if (!done && work.log) {
      work.log("update failed: " + done.error().description());
    }
    // Success leaves the state at installing while the app quits; a failure ends it, so install
    // can be called again.
    QMetaObject::invokeMethod(
        this,
        [this, done] {
          if (done) {
            if (work_.quit) work_.quit();
            return;
          }
          setState(State::failed(done.error().description()));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace brevane::model
