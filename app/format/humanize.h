// Durations and counts in words, worded exactly as the engine words them
// (its `eta_h` and its live progress line), so the app's texts and the
// engine's agree. Numbers use a full stop and US digit grouping whatever
// the locale. Any double gives a text: rounding happens in doubles and
// only clamped values become integers.
#pragma once

#include <string>

namespace brevane::kit::Humanize {

// "less than a minute", "about 1 minute", "about 1 hour 15 minutes",
// "about 11 hours"; minutes above an hour in steps of 5 (the engine's
// eta::Duration).
std::string duration(double seconds);
// "9,999", "12.3 K", "100 K", "1.2 M".
std::string count(double x);

}  // namespace brevane::kit::Humanize
