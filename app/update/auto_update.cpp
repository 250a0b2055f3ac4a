/*
 * Maps a snapshot of the updater's state to one action, with no I/O and no state kept between
 * calls: even the clock reading is passed in. The tests in decide run in order of priority, so an
 * early return hides every rule below it.
 */
#include "app/update/auto_update.h"

namespace brevane::kit::AutoUpdate {

Action decide(const Situation& s) {
  using K = Candidate::Kind;
  const bool staged = s.candidate.kind == K::staged;
  if (staged && !s.candidate.verified) return Action::discard();
  if (!s.enabled) return staged ? Action::discard() : Action::nothing();
  if (s.moment == Moment::quit) {
    return staged ? Action::install(false) : Action::nothing();
  }
  if (s.candidate.kind == K::available) {
    return s.candidate.verified ? Action::stage() : Action::nothing();
  }
  if (staged && s.moment == Moment::idle && s.background && !s.busy) {
    return Action::install(true);
  }
  return checkDue(s.lastCheck, s.now) ? Action::check() : Action::nothing();
}

bool checkDue(const std::optional<Time>& lastCheck, Time now) {
  if (!lastCheck) return true;
  const auto since = now - *lastCheck;
  // A negative span means the last check lies in the future; without this test, checks would stop
  // until the clock caught up.
  return since < Time::duration::zero() || since >= checkInterval;
}

bool alreadyStaged(const AppcastEntry& offered,
                   const std::optional<AppcastEntry>& staged) {
  return staged && staged->version == offered.version &&
         staged->sha256 == offered.sha256 && staged->build == offered.build;
}

}  // namespace brevane::kit::AutoUpdate
