// Times and durations reach the forecast texts and axes from documents,
// fixture files and callers; a NaN or a huge value must neither crash an
// integer conversion nor overflow a date. They are held to ±kMaxSeconds
// (about 285 years: the range of the app's nanosecond dates), NaN counting
// as 0.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/format/calendar.h"

namespace brevane::kit {

inline constexpr double kMaxSeconds = 9e9;

inline double FiniteSeconds(double x) {
  if (std::isnan(x)) return 0;
  return std::clamp(x, -kMaxSeconds, kMaxSeconds);
}

// A Unix time in seconds as a date.
inline DateTime DateAt(double unixSeconds) {
  return DateTime(std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(FiniteSeconds(unixSeconds))));
}

}  // namespace brevane::kit
