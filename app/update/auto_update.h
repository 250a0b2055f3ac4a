// The automatic-update decision: one situation in, one action out. A
// staged, verified copy waits (while daily checks go on) until the app is
// idle in the background and not busy, or until it quits; an unverified or
// unwanted staged copy is removed at the next decision; a quit never
// starts a check or a download.
#pragma once

#include <chrono>
#include <optional>

#include "release/appcast.h"

namespace brevane::kit::AutoUpdate {

using Time = std::chrono::system_clock::time_point;

enum class Moment { launch, timer, idle, quit };

struct Candidate {
  enum class Kind { available, staged, none };
  Kind kind = Kind::none;
  bool verified = false;
  static Candidate available(bool v) { return {Kind::available, v}; }
  static Candidate staged(bool v) { return {Kind::staged, v}; }
  static Candidate none() { return {}; }
  bool operator==(const Candidate&) const = default;
};

struct Action {
  enum class Kind { install, nothing, check, stage, discard };
  Kind kind = Kind::nothing;
  bool relaunch = false;  // install only
  static Action install(bool r) { return {Kind::install, r}; }
  static Action nothing() { return {}; }
  static Action check() { return {Kind::check, false}; }
  static Action stage() { return {Kind::stage, false}; }
  static Action discard() { return {Kind::discard, false}; }
  bool operator==(const Action&) const = default;
};

struct Situation {
  bool enabled = true;
  std::optional<Time> lastCheck;
  Time now;
  Moment moment = Moment::launch;
  Candidate candidate;
  bool busy = false;
  bool background = false;
  bool operator==(const Situation&) const = default;
};

inline constexpr std::chrono::seconds checkInterval{86400};

Action decide(const Situation& s);
// True when no check was made, the clock went back, or a day has passed.
bool checkDue(const std::optional<Time>& lastCheck, Time now);
// True when the staged copy is the offered release (version, build and
// SHA-256 alike).
bool alreadyStaged(const AppcastEntry& offered,
                   const std::optional<AppcastEntry>& staged);

}  // namespace brevane::kit::AutoUpdate
