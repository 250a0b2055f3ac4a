/*
 * Decodes the settings document and turns its raw texts into typed choices on request. decode
 * parses the text, then Decode checks and reads the keys; the accessors convert the stored text
 * anew at each call, so nothing has to be kept in step.
 */
#include "app/settings/agent_settings.h"

#include "cli/json_parse.h"

namespace brevane::kit {

std::optional<ScanFrequency> AgentSettings::frequency() const {
  return ScanFrequency::from(scanEveryText, scanEveryHours);
}

std::optional<ScanEvery> AgentSettings::scanEvery() const {
  return ScanEveryFromRaw(scanEveryText);
}

std::optional<Throttle> AgentSettings::throttle() const {
  if (!throttleText) return std::nullopt;
  // An unknown word gives no throttle rather than an error; throttleText still holds it.
  return ThrottleFromRaw(*throttleText);
}

Result<AgentSettings> AgentSettings::decode(std::string_view text) {
  Result<Json> value = cli::ParseJSON(text);
  if (!value) return std::unexpected(value.error());
  AgentSettings out;
  // out is handed on only if the whole document passed; a half-read record never leaves this
  // function.
  if (Status s = Decode(*value, out); !s) return std::unexpected(s.error());
  return out;
}

Status Decode(const Json& value, AgentSettings& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("scan_every", out.scanEveryText)
      .strict("battery_min_percent", out.batteryMin)
      .required("auto_update", out.autoUpdate)
      .required("roots", out.roots)
      .required("path", out.path)
      .strict("throttle", out.throttleText)
      .strict("scan_every_hours", out.scanEveryHours)
      .strict("history_budget", out.historyBudget)
      .strict("history_budget_effective", out.historyBudgetEffective)
      .status();
}

}  // namespace brevane::kit
