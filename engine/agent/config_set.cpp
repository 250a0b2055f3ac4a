/*
 * Turns a setting name and value as typed into one key of config.json. Decide checks the text and
 * gives the JSON key and value without touching a file; SetConfig then takes the lock, reads the
 * object, changes that key and replaces the file. Read and write must share one hold of the lock,
 * or a change made by another writer between them would be lost.
 */
#include "agent/config_set.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "agent/config.h"
#include "agent/config_lock.h"
#include "agent/config_object.h"
#include "agent/write_file.h"
#include "cli/quote.h"
#include "cli/text.h"

namespace brevane::agent {
namespace {

using nlohmann::json;

// The JSON key and value a setting is stored as, or the error text.
struct Change {
  const char* key;
  json value;
  bool drop_hours = false;  // scanEvery replaces the older scanEveryHours
};

Result<Change> Decide(std::string_view key, std::string_view value) {
  if (key == "scan-every") {
    if (!IntervalHours(value)) {
      return Fail("scan-every: " + cli::Quote(value) + " is not one of " +
                  std::string(kIntervalNames));
    }
    return Change{"scanEvery", json(std::string(value)), true};
  }
  if (key == "battery-min") {
    if (value == "off") return Change{"minBatteryPercent", json(0)};
    std::string_view digits = value;
    if (digits.ends_with('%')) digits.remove_suffix(1);
    int percent = 0;
    auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), percent);
    // For "20%%" one sign is removed above, parsing stops at the other and the end check refuses
    // it. from_chars takes no leading plus, so "+5" fails too. A typed 0 is refused; "off" is the
    // way to store 0.
    if (digits.empty() || ec != std::errc() ||
        end != digits.data() + digits.size() || percent < 1 || percent > 100) {
      return Fail("battery-min: " + cli::Quote(value) +
                  " is not a percentage from 1 to 100, "
                  "or off");
    }
    return Change{"minBatteryPercent", json(percent)};
  }
  if (key == "auto-update") {
    if (value == "on" || value == "true")
      return Change{"autoUpdate", json(true)};
    if (value == "off" || value == "false") {
      return Change{"autoUpdate", json(false)};
    }
    return Fail("auto-update: " + cli::Quote(value) + " is not on or off");
  }
  if (key == "throttle") {
    std::string_view level = value;
    // The sign is not stored: "25%" and "25" both become "25".
    if (level.ends_with('%')) level.remove_suffix(1);
    if (!IsThrottleLevel(level)) {
      return Fail("throttle: " + cli::Quote(level) +
                  " is not 10, 25, 50, 75 or none");
    }
    return Change{"throttle", json(std::string(level))};
  }
  if (key == "history-budget") {
    auto budget = ParseBudget(value);
    if (!budget) return std::unexpected(budget.error());
    return Change{"historyBudget", json(*budget)};
  }
  return Fail("unknown setting " + cli::Quote(key) +
              " (scan-every, battery-min, auto-update, throttle or "
              "history-budget)");
}

}  // namespace

Result<std::uint64_t> ParseBudget(std::string_view text) {
  // Compared before any trimming, so " default" is refused.
  if (text == "default") return 0;
  auto bad = [text] {
    return Fail("history-budget: " + cli::Quote(text) +
                " is not a size of at least 10MB (e.g. 500MB, 2GB), or "
                "default");
  };
  // The first match wins, so "B" must come last: tried earlier, it would cut "500MB" to "500M",
  // which does not parse.
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"TiB", 1099511627776.0},
      {"GiB", 1073741824.0},
      {"MiB", 1048576.0},
      {"KiB", 1024.0},
      {"TB", 1e12},
      {"GB", 1e9},
      {"MB", 1e6},
      {"KB", 1e3},
      {"B", 1.0}};
  std::string_view number = cli::TrimSpace(text);
  double unit = 1;
  for (const auto& [suffix, size] : kUnits) {
    if (number.ends_with(suffix)) {
      number = cli::TrimSpace(number.substr(0, number.size() - suffix.size()));
      unit = size;
      break;
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(),
                                   value, std::chars_format::general);
  // from_chars accepts "nan" and "inf" as numbers, so isfinite has to refuse them; "1e400" already
  // fails with a range error in ec.
  if (number.empty() || ec != std::errc() ||
      end != number.data() + number.size() || !std::isfinite(value)) {
    return bad();
  }
  const double bytes = value * unit;
  // NaN fails both comparisons and so is refused too.
  if (!(bytes >= static_cast<double>(kMinHistoryBudget) &&
        bytes <= static_cast<double>(kMaxHistoryBudget))) {
    return bad();
  }
  // The bounds above make this conversion well defined; it drops the fraction, so 10000000.9 gives
  // 10000000.
  return static_cast<std::uint64_t>(bytes);
}

Status SetConfig(const std::string& store_dir, std::string_view key,
                 std::string_view value) {
  // Settled before LockConfig, so a bad key or value creates neither the store directory nor the
  // lock file.
  auto change = Decide(key, value);
  if (!change) return std::unexpected(change.error());

  auto lock = LockConfig(store_dir);
  if (!lock) return std::unexpected(lock.error());
  auto object = ReadConfigObject(store_dir);
  if (!object) return std::unexpected(object.error());
  (*object)[change->key] = std::move(change->value);
  if (change->drop_hours) object->erase("scanEveryHours");
  return WriteFileAtomic(ConfigPath(store_dir),
                         EncodeConfigObject(*object, true), 0600);
}

}  // namespace brevane::agent
