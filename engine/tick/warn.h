// Low-space warnings. When the forecast's severity reaches 2 (warn) the
// tick posts one desktop notification; <store>/notify.json (the gate,
// {"LastSent":<unix seconds>,"Severity":<n>}, compact, no newline) keeps
// it from repeating every tick: it warns again only at a higher severity
// or 6 hours after the last warning.
#pragma once

#include <cstdint>
#include <string>

#include "errors/error.h"
#include "forecast/estimate.h"

namespace brevane::tick {

inline constexpr char kGateName[] = "notify.json";
inline constexpr char kWarningTitle[] = "Brevane disk-space warning";
inline constexpr std::int64_t kRewarnAfter = 21'600;

struct Gate {
  std::int64_t LastSent = 0;
  int Severity = 0;
  std::string path;

  // Writes the gate (temporary file, sync, rename) and only then takes the
  // new values.
  Status RecordSent(int severity, std::int64_t at);
};

struct LoadedGate {
  Gate gate;
  Status status;  // a missing file is no error
};
LoadedGate LoadGate(const std::string& store_dir);

// Whether to warn at this severity: 2 or more, and the gate failed to load,
// or the severity rose above the gate's, or 6 hours passed since it was
// last sent (or it was last sent at a time ahead of now).
bool ShouldWarn(int severity, const LoadedGate& gate, std::int64_t now);

// "12.3 GB available; reserve 20.0 GB." and why, plus the biggest growth
// when a culprit is named.
std::string NotificationBody(const std::string& window,
                             const std::string& culprit,
                             const forecast::Result& estimate);

}  // namespace brevane::tick
