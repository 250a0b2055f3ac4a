// One selectable stop of the time bar: the growth base its trees are asked
// with (none for the present), its text and when it was recorded.
#pragma once

#include <optional>
#include <string>

#include "app/records/rfc3339.h"

namespace brevane::model {

struct Stop {
  std::optional<std::string> base;
  std::string label;
  std::optional<kit::Time> at;

  // The present: no base, "Now", no time.
  static Stop now() { return Stop{std::nullopt, "Now", std::nullopt}; }
  friend bool operator==(const Stop&, const Stop&) = default;
};

}  // namespace brevane::model
