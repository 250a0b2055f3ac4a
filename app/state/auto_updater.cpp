/*
 * Runs background updates as a round of gathering facts, deciding and acting. A step checks the
 * staged copy, puts the facts into a Situation and lets AutoUpdate::decide choose; check then asks
 * the feed and may stage a release, while perform installs or discards one. The fields staged_,
 * path_, verifiedStamp_ and ownFolder_ describe the staged copy, are filled by check and are
 * cleared by forget. While working_ is set, step and quitting return at once.
 */
#include "app/state/auto_updater.h"

namespace brevane::model {

using kit::AutoUpdate::Action;
using kit::AutoUpdate::Candidate;
using kit::AutoUpdate::Moment;

AutoUpdater::AutoUpdater(Work work, QObject* parent)
    : QObject(parent), work_(std::move(work)) {
  timer_.setInterval(std::chrono::hours(1));
  connect(&timer_, &QTimer::timeout, this,
          [this] { step(Moment::timer, false); });
}

// A default Work has development set, so idleRun holds and start, step and quitting do nothing
// until setWork replaces it.
AutoUpdater::AutoUpdater() : AutoUpdater(Work{}) {}

AutoUpdater& AutoUpdater::shared() {
  static AutoUpdater* updater = new AutoUpdater;
  return *updater;
}

void AutoUpdater::step(Trigger, bool busy) { step(Moment::idle, busy); }

bool AutoUpdater::idleRun() const {
  return work_.development || (work_.handedOff && work_.handedOff());
}

void AutoUpdater::start() {
  // The running timer doubles as the mark of having started.
  if (timer_.isActive() || work_.development) return;
  // This must come before the launch step, which may stage a new copy in the same place.
  if (!staged_ && work_.stagingPlace && work_.remove) {
    work_.remove(*work_.stagingPlace);
  }
  step(Moment::launch, false);
  timer_.start();
}

// Runs the full check and renews the stamp that quickCandidate compares; a failure clears the
// stamp, so a quit refuses the copy as well.
Candidate AutoUpdater::stagedCandidate() {
  if (!staged_ || !path_) return Candidate::none();
  if (auto ok = work_.verify(*path_, *staged_); !ok) {
    verifiedStamp_.reset();
    work_.log("staged copy no longer verifies: " + ok.error().description());
    return Candidate::staged(false);
  }
  verifiedStamp_ = kit::StagedStamp::of(*path_);
  return Candidate::staged(true);
}

Candidate AutoUpdater::quickCandidate() {
  if (!staged_ || !path_) return Candidate::none();
  if (verifiedStamp_ && kit::StagedStamp::of(*path_) == verifiedStamp_) {
    return Candidate::staged(true);
  }
  work_.log("staged copy changed since it verified; not installing it");
  return Candidate::staged(false);
}

kit::AutoUpdate::Situation AutoUpdater::situation(Moment moment, bool busy,
                                                  Candidate c) const {
  kit::AutoUpdate::Situation s;
  s.enabled = work_.store.enabled();
  s.lastCheck = work_.store.lastCheck();
  s.now = work_.now();
  s.moment = moment;
  s.candidate = c;
  s.busy = busy;
  s.background = work_.background();
  return s;
}

void AutoUpdater::step(Moment moment, bool busy) {
  if (working_ || idleRun()) return;
  const Action action =
      kit::AutoUpdate::decide(situation(moment, busy, stagedCandidate()));
  if (action.kind == Action::Kind::check) {
    check(busy);
  } else {
    perform(action);
  }
}

void AutoUpdater::quitting(bool busy) {
  if (working_ || idleRun()) return;
  // perform ignores check and stage, so a quit starts no feed request whatever is decided.
  perform(
      kit::AutoUpdate::decide(situation(Moment::quit, busy, quickCandidate())));
}

void AutoUpdater::check(bool busy) {
  // Set before the request, since newest may answer before it returns; each way out of the
  // callbacks must clear it, or later steps stay blocked.
  working_ = true;
  work_.newest([this, busy](Offer offer) {
    if (!offer) {
      working_ = false;
      checkFailed(offer.error());
      return;
    }
    (void)work_.store.recordCheck(work_.now());
    if (!*offer || kit::AutoUpdate::alreadyStaged(**offer, staged_) ||
        idleRun()) {
      working_ = false;
      return;
    }
    // The facts are gathered again because they may have changed while the feed answered; busy is
    // still the value from the start of the check.
    const Action action = kit::AutoUpdate::decide(
        situation(Moment::timer, busy, Candidate::available(true)));
    if (action.kind != Action::Kind::stage) {
      working_ = false;
      return;
    }
    const kit::AppcastEntry entry = **offer;
    work_.stage(entry, [this, entry](Staged staged) {
      working_ = false;
      if (!staged) {
        checkFailed(staged.error());
        return;
      }
      staged_ = entry;
      path_ = *staged;
      verifiedStamp_ = kit::StagedStamp::of(*staged);
      // Kept apart from verifiedStamp_, which a failed verification clears, so a discard can still
      // recognise the folder.
      if (verifiedStamp_) ownFolder_ = verifiedStamp_->fileID;
    });
  });
}

void AutoUpdater::checkFailed(const kit::UpdateError& error) {
  // A refused release waits for the next daily check; a feed that could
  // not be reached is asked again at the next step.
  if (error.kind == kit::UpdateError::Kind::verification) {
    (void)work_.store.recordCheck(work_.now());
    work_.log("automatic update refused: " + error.text);
  } else {
    work_.log("automatic update check failed: " + error.description());
  }
}

void AutoUpdater::forget() {
  staged_.reset();
  path_.reset();
  verifiedStamp_.reset();
  ownFolder_.reset();
}

void AutoUpdater::perform(Action action) {
  switch (action.kind) {
    case Action::Kind::nothing:
    case Action::Kind::check:
    case Action::Kind::stage:
      return;
    case Action::Kind::discard: {
      // Only the copy this updater verified: a folder put there since
      // (another path's staging) is not ours to remove.
      if (path_ && ownFolder_ && work_.remove) {
        const auto now = kit::StagedStamp::of(*path_);
        if (now && now->fileID == *ownFolder_) {
          work_.remove(*path_);
        }
      }
      forget();
      return;
    }
    case Action::Kind::install: {
      if (!path_) return;
      // forget resets path_, so the path is copied first; forgetting before the hand-off means a
      // failed one is not retried with this copy.
      const std::string path = *path_;
      forget();
      if (auto handed = work_.handOff(path, action.relaunch); !handed) {
        work_.log("automatic install failed: " + handed.error().description());
        return;
      }
      if (action.relaunch && work_.quit) work_.quit();
      return;
    }
  }
}

}  // namespace brevane::model
