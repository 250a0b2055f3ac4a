/*
 * Renders the agent's settings in three forms: aligned text, a JSON document and the one-line
 * confirmation after a change. The text and the confirmation go through the same small formatters,
 * so a value reads alike in both. The JSON keeps raw values instead, with null where a limit is
 * off or scans are manual.
 */
#include "agent/config_text.h"

#include <fmt/format.h>

#include "agent/paths.h"
#include "cli/sizes.h"

namespace brevane::agent {
namespace {

// 0 stands for no limit, so it must not print as "0%".
std::string BatteryText(const Config& cfg) {
  if (cfg.MinBatteryPercent == 0) return "off";
  return fmt::format("{}%", cfg.MinBatteryPercent);
}

// Throttle is kept as text without a unit: "50" prints as "50 %", while "none" must stay bare.
std::string ThrottleText(const Config& cfg) {
  if (cfg.Throttle == "none") return "none";
  return cfg.Throttle + " %";
}

std::string OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

std::string BudgetText(const Config& cfg, std::uint64_t default_budget) {
  if (cfg.HistoryBudget != 0) return cli::human(cfg.HistoryBudget);
  return "default (" + cli::human(default_budget) + ")";
}

std::string ConfigText(const Config& cfg, const std::string& store_dir,
                       std::uint64_t default_budget) {
  std::string out;
  out += fmt::format("scan-every   {}\n", cfg.ScanEvery);
  out += fmt::format("battery-min  {}\n", BatteryText(cfg));
  out += fmt::format("auto-update  {}\n", OnOff(cfg.AutoUpdate));
  out += fmt::format("throttle     {}\n", ThrottleText(cfg));
  // This label has 14 characters, more than the 12-column field of the other rows, so its value
  // starts two columns further right.
  out += fmt::format("history-budget {}\n", BudgetText(cfg, default_budget));
  // The first root alone carries the label; later ones get 12 blanks, which lines the paths up. An
  // empty list prints no row.
  for (std::size_t i = 0; i < cfg.Roots.size(); ++i) {
    out += fmt::format("{:<12} {}\n", i == 0 ? "roots" : "", cfg.Roots[i]);
  }
  out += fmt::format("{:<12} {}\n", "file", ConfigPath(store_dir));
  return out;
}

nlohmann::json ConfigDoc(const Config& cfg, const std::string& store_dir,
                         std::uint64_t default_budget) {
  nlohmann::json doc = nlohmann::json::object();
  doc["schema"] = "brevane.config/1";
  doc["path"] = ConfigPath(store_dir);
  doc["scan_every"] = cfg.ScanEvery;
  // Manual alone decides on null here, whatever ScanEveryHours holds.
  doc["scan_every_hours"] =
      cfg.Manual ? nlohmann::json(nullptr) : nlohmann::json(cfg.ScanEveryHours);
  doc["battery_min_percent"] = cfg.MinBatteryPercent == 0
                                   ? nlohmann::json(nullptr)
                                   : nlohmann::json(cfg.MinBatteryPercent);
  doc["auto_update"] = cfg.AutoUpdate;
  doc["throttle"] = cfg.Throttle;
  doc["roots"] = cfg.Roots;
  // Stays 0 when no budget is set, so a reader can tell the default from a set budget of the same
  // size.
  doc["history_budget"] = cfg.HistoryBudget;
  doc["history_budget_effective"] =
      cfg.HistoryBudget != 0 ? cfg.HistoryBudget : default_budget;
  return doc;
}

std::string SetConfirmation(std::string_view key, const Config& cfg,
                            std::uint64_t default_budget) {
  constexpr std::string_view kNextTick =
      "(the agent applies it at its next tick, within 5 minutes)";
  if (key == "throttle") {
    return fmt::format(
        "throttle {} (background scans; the agent applies it at its next "
        "scan)\n",
        ThrottleText(cfg));
  }
  if (key == "scan-every") {
    return fmt::format("scan-every {} {}\n", cfg.ScanEvery, kNextTick);
  }
  if (key == "auto-update") {
    return fmt::format(
        "auto-update {} (the app reads it at its next update check)\n",
        OnOff(cfg.AutoUpdate));
  }
  if (key == "history-budget") {
    return fmt::format(
        "history-budget {} (applied at the next scan or agent tick)\n",
        BudgetText(cfg, default_budget));
  }
  if (key == "battery-min") {
    return fmt::format("battery-min {} {}\n", BatteryText(cfg), kNextTick);
  }
  // "roots" ends up here too, so its caller gets an empty string.
  return {};
}

}  // namespace brevane::agent
