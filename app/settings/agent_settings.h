// The engine's settings as `config get --json` prints them: the agent's
// rescan interval, battery rule, throttle, roots and history budget, and
// the engine's copy of the automatic-update switch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/decode.h"
#include "app/settings/scan_every.h"
#include "app/settings/throttle.h"

namespace brevane::kit {

struct AgentSettings {
  std::string scanEveryText;                   // scan_every
  std::optional<std::int64_t> batteryMin;      // battery_min_percent; none: off
  bool autoUpdate = true;                      // auto_update
  std::vector<std::string> roots;              // roots
  std::string path;                            // path of the settings file
  std::optional<std::string> throttleText;     // throttle
  std::optional<double> scanEveryHours;        // null when manual
  std::optional<std::uint64_t> historyBudget;  // 0: the default budget
  std::optional<std::uint64_t> historyBudgetEffective;

  std::optional<ScanFrequency> frequency() const;
  std::optional<ScanEvery> scanEvery() const;
  std::optional<Throttle> throttle() const;
  bool skipOnBattery() const { return batteryMin.has_value(); }

  // The document (other keys ignored); a missing required key or a value
  // of the wrong type fails the whole.
  static Result<AgentSettings> decode(std::string_view text);

  friend bool operator==(const AgentSettings&, const AgentSettings&) = default;
};

Status Decode(const Json& value, AgentSettings& out);

}  // namespace brevane::kit
