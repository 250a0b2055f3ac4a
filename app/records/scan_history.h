// One indexed root's scan record, from the `status` reply's `scans` list:
// the latest run of each mode, the typical duration of each mode and the
// expected duration of the next scan of each mode at each throttle level.
// Read-only; built by decoding (or memberwise in fixtures).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/records/decode.h"

namespace brevane::kit {

struct ScanHistory {
  // One value per scan mode; absent when the root has nothing for it.
  template <class T>
  struct ByMode {
    std::optional<T> full;
    std::optional<T> incremental;
    friend bool operator==(const ByMode&, const ByMode&) = default;
  };

  struct Run {
    std::string mode;  // "full" or "incremental"
    std::optional<std::string> startedBy;
    std::optional<std::string> throttle;  // a Throttle raw value
    std::string start;                    // RFC 3339
    double durationS = 0;
    std::string durationH;  // worded by the engine, shown as it comes
    std::string outcome;    // "done", "timed_out", "cancelled", ...
    std::optional<std::int64_t> timedOutDirs;
    friend bool operator==(const Run&, const Run&) = default;
  };

  struct Typical {
    double durationS = 0;
    std::string durationH;
    std::int64_t runs = 0;
    friend bool operator==(const Typical&, const Typical&) = default;
  };

  struct ETA {
    double seconds = 0;
    std::string text;    // "about 14 minutes"
    std::string source;  // "history" or "curve"
    std::optional<std::int64_t> runs;
    friend bool operator==(const ETA&, const ETA&) = default;
  };

  // Keyed by throttle raw value: "none", "75", "50", "25", "10". The
  // engine writes null for a level without an estimate; such a level is
  // left out of the table.
  using ETATable = std::map<std::string, ETA>;

  // The root's path; a name the engine sent in the object form keeps its
  // repaired text.
  std::string root;
  ByMode<Run> last;
  ByMode<Typical> typical;
  ByMode<ETATable> eta;

  // The most recent run of either mode; the full run on a tie, and when
  // neither start parses.
  std::optional<Run> latest() const;
  // With incremental: the incremental table when present, else the full
  // one; without: the full table.
  std::optional<ETATable> etaFor(bool incremental) const;
};

Status Decode(const Json& value, ScanHistory& out);
Status Decode(const Json& value, ScanHistory::Run& out);
Status Decode(const Json& value, ScanHistory::Typical& out);
Status Decode(const Json& value, ScanHistory::ETA& out);

}  // namespace brevane::kit
