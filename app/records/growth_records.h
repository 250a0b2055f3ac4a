// Two members of the `status` reply: the free-space forecast's few facts
// the app shows outside the forecast graph, and the growth reports (what
// grew since a base time and why) keyed "1h", "24h" and "7d". Every key is
// strict within its record; the reply reads both members leniently.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/decode.h"
#include "app/records/node_name.h"

namespace brevane::kit {

struct Forecast {
  std::optional<std::uint64_t> avail;
  std::optional<std::uint64_t> capacity;
  std::optional<std::string> primaryWindow;  // "1h", "6h", "24h" or ""
  std::optional<bool> filling;
  std::optional<double> etaFullS;  // 0: full now; absent: not filling
  std::optional<std::string> confidence;
  std::optional<std::int64_t> severity;  // 0 ok .. 3 critical
  std::optional<std::int64_t> samples;
  friend bool operator==(const Forecast&, const Forecast&) = default;
};

struct Culprit {
  struct ChildDelta {
    NodeName path;
    std::int64_t delta = 0;
    std::string deltaH;
    std::optional<bool> unsure;
  };

  std::string kind;   // "dir", "unaccounted", "snapshots", "swap"
  std::string label;  // the engine's display text
  std::optional<NodeName> path;
  std::int64_t delta = 0;
  std::string deltaH;
  std::optional<bool> approx;
  std::optional<bool> unsure;
  std::optional<bool> spread;
  std::optional<std::int64_t> growingChildren;
  std::optional<std::vector<ChildDelta>> topChildren;
};

struct GrowthReport {
  struct Compared {
    NodeName root;
    std::optional<bool> unsure;
  };

  static constexpr const char* approximateTotal =
      "includes approximate growth until the next full scan";

  std::string base;  // "1h", "24h", "7d" or a duration text
  std::int64_t totalGrowth = 0;
  std::vector<Culprit> culprits;  // largest first, at most five
  std::optional<std::vector<Compared>> roots;

  // At least one root had two summaries to compare.
  bool hasHistory() const;
  // Any culprit or compared root rests on approximate data.
  bool anyUnsure() const;
  // "+1.5 GB", "−2 MB" (U+2212), "0 B"; "≈ " first when anyUnsure.
  std::string totalText() const;
};

Status Decode(const Json& value, Forecast& out);
Status Decode(const Json& value, Culprit& out);
Status Decode(const Json& value, Culprit::ChildDelta& out);
Status Decode(const Json& value, GrowthReport& out);
Status Decode(const Json& value, GrowthReport::Compared& out);

}  // namespace brevane::kit
