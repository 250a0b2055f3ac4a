/*
 * Gives a scan's resource limit its stored text and its wordings for the user; the percentages in
 * these wordings all come from rawValue by way of `label`.
 */
#include "app/settings/throttle.h"

namespace brevane::kit {

std::string_view rawValue(Throttle level) {
  switch (level) {
    case Throttle::p10:
      return "10";
    case Throttle::p25:
      return "25";
    case Throttle::p50:
      return "50";
    case Throttle::p75:
      return "75";
    case Throttle::none:
      break;
  }
  return "none";
}

std::optional<Throttle> ThrottleFromRaw(std::string_view raw) {
  for (const Throttle level : Throttles::allCases) {
    if (rawValue(level) == raw) return level;
  }
  return std::nullopt;
}

std::string label(Throttle level) {
  // `none` is split off first, as its raw value is a word and would read "none %".
  if (level == Throttle::none) return "No limit";
  return std::string(rawValue(level)) + " %";
}

std::string phrase(Throttle level) {
  if (level == Throttle::none) return "with no limit";
  return "at " + label(level);
}

std::string scanning(Throttle level) {
  if (level == Throttle::none) return "no limit";
  return "up to " + label(level);
}

}  // namespace brevane::kit
