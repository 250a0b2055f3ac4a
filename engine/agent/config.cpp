/*
 * Finds the store directory and loads its config.json over built-in defaults. LoadConfig reads the
 * text, Parse and Decode turn it into a FileSettings, and Apply lays that over the Config.
 * Problems are handled at two levels: a value of the wrong JSON type rejects the whole file, while
 * an unknown name for an interval, throttle or priority is reported and the other keys still
 * count. Either way the caller gets a complete Config, with the error beside it.
 */
#include "agent/config.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "agent/paths.h"
#include "cli/json_parse.h"
#include "cli/quote.h"
#include "files/temp_file.h"

namespace brevane::agent {
namespace {

using nlohmann::json;

// Settings files are a few hundred bytes; anything this large is not one.
constexpr std::uint64_t kMaxConfigBytes = 16u << 20;

// The shortest decimal text that reads back as h, without exponent.
std::string ShortDecimal(double h) {
  // Fixed notation can be long: the largest double has 309 digits and the smallest needs 324
  // decimals, so 512 characters hold any finite value.
  char buf[512];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, h, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(h);
  return std::string(buf, end);
}

// The file's keys as the reader understands them; absent keys stay empty.
struct FileSettings {
  std::vector<std::string> roots;
  std::string scan_every;
  // Zero stands for an absent key, as Apply takes only values above it.
  double scan_every_hours = 0;
  // Optional, so that an absent key keeps the default while 0 is a real setting.
  std::optional<std::int64_t> min_battery_percent;
  std::optional<bool> auto_update;
  std::vector<std::string> exclude;
  bool include_protected = false;
  std::string scan_priority;
  std::string throttle;
  std::uint64_t history_budget = 0;
};

// A decoding problem: the key and what was wrong with its value.
struct DecodeError {
  std::string message;
};

// A null value counts as an absent key, so writing null in the file keeps the default.
const json* Member(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// The contract shared with ReadStrings and ReadBool: an absent key leaves out untouched and
// succeeds, and a wrong type fails with the key's name in the message.
std::expected<void, DecodeError> ReadString(const json& obj, const char* key,
                                            std::string& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_string()) {
    return std::unexpected(DecodeError{std::string(key) + ": not a string"});
  }
  out = v->get_ref<const std::string&>();
  return {};
}

std::expected<void, DecodeError> ReadStrings(const json& obj, const char* key,
                                             std::vector<std::string>& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_array()) {
    return std::unexpected(
        DecodeError{std::string(key) + ": not an array of strings"});
  }
  out.clear();
  for (const json& item : *v) {
    if (!item.is_string()) {
      return std::unexpected(
          DecodeError{std::string(key) + ": not an array of strings"});
    }
    out.push_back(item.get<std::string>());
  }
  return {};
}

std::expected<void, DecodeError> ReadBool(const json& obj, const char* key,
                                          std::optional<bool>& out) {
  const json* v = Member(obj, key);
  if (v == nullptr) return {};
  if (!v->is_boolean()) {
    return std::unexpected(DecodeError{std::string(key) + ": not a boolean"});
  }
  out = v->get<bool>();
  return {};
}

std::expected<FileSettings, DecodeError> Decode(const json& doc) {
  FileSettings s;
  // A file that holds just null is treated like an empty object.
  if (doc.is_null()) return s;
  if (!doc.is_object()) return std::unexpected(DecodeError{"not an object"});

  // ReadBool needs an optional; an absent key becomes false further down.
  std::optional<bool> include_protected;
  if (auto r = ReadStrings(doc, "roots", s.roots); !r)
    return std::unexpected(r.error());
  if (auto r = ReadString(doc, "scanEvery", s.scan_every); !r)
    return std::unexpected(r.error());
  if (const json* v = Member(doc, "scanEveryHours")) {
    if (!v->is_number() || !std::isfinite(v->get<double>())) {
      return std::unexpected(DecodeError{"scanEveryHours: not a number"});
    }
    s.scan_every_hours = v->get<double>();
  }
  if (const json* v = Member(doc, "minBatteryPercent")) {
    // Judged by how the number is written: 30 passes, 30.0 is a floating-point value and is
    // refused.
    if (!v->is_number_integer()) {
      return std::unexpected(DecodeError{"minBatteryPercent: not an integer"});
    }
    // Anything above 100 is ignored later; clamp so it fits the field.
    if (v->is_number_unsigned()) {
      // 5000 becomes 1000, which Apply then ignores as above 100. Without the clamp a value beyond
      // the signed range could turn negative in the cast.
      std::uint64_t u = v->get<std::uint64_t>();
      s.min_battery_percent =
          u > 1000 ? std::int64_t{1000} : static_cast<std::int64_t>(u);
    } else {
      s.min_battery_percent = v->get<std::int64_t>();
    }
  }
  if (auto r = ReadBool(doc, "autoUpdate", s.auto_update); !r)
    return std::unexpected(r.error());
  if (auto r = ReadStrings(doc, "exclude", s.exclude); !r)
    return std::unexpected(r.error());
  if (auto r = ReadBool(doc, "includeProtected", include_protected); !r)
    return std::unexpected(r.error());
  s.include_protected = include_protected.value_or(false);
  if (auto r = ReadString(doc, "scanPriority", s.scan_priority); !r)
    return std::unexpected(r.error());
  if (auto r = ReadString(doc, "throttle", s.throttle); !r)
    return std::unexpected(r.error());
  if (const json* v = Member(doc, "historyBudget")) {
    // The parser stores non-negative integers as unsigned, so this refuses negative numbers and
    // fractions alike.
    if (!v->is_number_unsigned()) {
      return std::unexpected(
          DecodeError{"historyBudget: not an unsigned integer"});
    }
    s.history_budget = v->get<std::uint64_t>();
  }
  return s;
}

std::expected<FileSettings, DecodeError> Parse(const std::string& text) {
  auto parsed = cli::ParseJSON(text);
  if (!parsed) return std::unexpected(DecodeError{parsed.error().message()});
  // Written with = because braces around a json value can build an array that holds it.
  json doc = std::move(*parsed);
  return Decode(doc);
}

// Lays the decoded keys over cfg; returns the problems found, one a line.
std::string Apply(const FileSettings& s, Config& cfg) {
  std::string problems;
  auto add = [&problems](const std::string& line) {
    if (!problems.empty()) problems += '\n';
    problems += line;
  };

  // An empty list cannot clear the roots: the defaults stay.
  if (!s.roots.empty()) cfg.Roots = s.roots;

  // A scanEvery text takes precedence over scanEveryHours. If its name is unknown the hours are
  // not tried either, and the default interval stays beside the reported problem.
  if (!s.scan_every.empty()) {
    if (auto hours = IntervalHours(s.scan_every)) {
      cfg.ScanEvery = s.scan_every;
      cfg.ScanEveryHours = *hours;
      cfg.Manual = s.scan_every == "manual";
    } else {
      add("config.json: scanEvery " + cli::Quote(s.scan_every) + " (one of " +
          std::string(kIntervalNames) + ")");
    }
  } else if (s.scan_every_hours > 0) {
    // Any positive number of hours is accepted, named or not: 1.5 reads as 1.5h unless the table
    // has a name for that length. The manual entry is skipped, so a number of hours cannot select
    // it.
    cfg.ScanEveryHours = s.scan_every_hours;
    cfg.ScanEvery = ShortDecimal(s.scan_every_hours) + "h";
    for (const Interval& iv : kIntervals) {
      if (iv.name != "manual" && iv.hours == s.scan_every_hours) {
        cfg.ScanEvery = std::string(iv.name);
      }
    }
    cfg.Manual = false;
  }

  // Values outside 0 to 100 are passed over without a message, unlike unknown names.
  if (s.min_battery_percent && *s.min_battery_percent >= 0 &&
      *s.min_battery_percent <= 100) {
    cfg.MinBatteryPercent = static_cast<int>(*s.min_battery_percent);
  }
  if (s.auto_update) cfg.AutoUpdate = *s.auto_update;
  // Assigned without a check, so an absent key means an empty list, not a default to keep.
  cfg.Exclude = s.exclude;
  cfg.IncludeProtected = s.include_protected;
  // A budget below the minimum is stored as 0, the same value as for an absent key.
  cfg.HistoryBudget =
      s.history_budget < kMinHistoryBudget ? 0 : s.history_budget;

  if (!s.throttle.empty()) {
    if (IsThrottleLevel(s.throttle)) {
      cfg.Throttle = s.throttle;
    } else {
      add("config.json: throttle " + cli::Quote(s.throttle) +
          " (10, 25, 50, 75 or none)");
    }
  }
  if (!s.scan_priority.empty()) {
    if (IsScanPriority(s.scan_priority)) {
      cfg.ScanPriority = s.scan_priority;
    } else {
      add("config.json: scanPriority " + cli::Quote(s.scan_priority) +
          " (utility or standard)");
    }
  }
  return problems;
}

void ExpandAll(Config& cfg, const std::string& home) {
  for (std::string& root : cfg.Roots) root = ExpandHome(root, home);
  for (std::string& ex : cfg.Exclude) ex = ExpandHome(ex, home);
}

// Reads config.json: nothing when it does not exist.
Result<std::optional<std::string>> ReadConfigFile(const std::string& path) {
  struct stat st {};
  // The size is checked before reading, so that a huge file is not loaded into memory. Only a
  // regular file has a meaningful size here.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return FailErrno(errno, "stat " + path);
  }
  if (S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > kMaxConfigBytes) {
    return Fail("config.json: file too large (" + std::to_string(st.st_size) +
                " bytes)");
  }
  auto data = files::ReadFile(path);
  if (!data) {
    // The file may disappear between stat and the read, which then counts as having no file.
    if (data.error().sys_errno() == ENOENT) {
      return std::optional<std::string>();
    }
    return std::unexpected(data.error());
  }
  return std::optional<std::string>(std::move(*data));
}

}  // namespace

// BREVANE_HOME comes first and names the store itself, then XDG_DATA_HOME with brevane below it,
// then the home folder: XDG_DATA_HOME=/data gives /data/brevane. An empty variable counts as
// unset. A relative BREVANE_HOME is an error, while a relative XDG_DATA_HOME is passed over.
Result<std::string> Dir() {
  if (const char* env = std::getenv("BREVANE_HOME");
      env != nullptr && *env != '\0') {
    if (*env != '/') return Fail("BREVANE_HOME must be an absolute path");
    return std::string(env);
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME");
      xdg != nullptr && *xdg == '/') {
    return JoinPath(xdg, "brevane");
  }
  auto home = HomeDir();
  if (!home) return std::unexpected(home.error());
  return JoinPath(*home, ".local/share/brevane");
}

// Names match exactly, case included. The empty result is what makes Apply report an unknown
// interval.
std::optional<double> IntervalHours(std::string_view name) {
  for (const Interval& iv : kIntervals) {
    if (iv.name == name) return iv.hours;
  }
  return std::nullopt;
}

// Compared as text, so 50 is a level but 050 and 50% are not.
bool IsThrottleLevel(std::string_view level) {
  return level == "10" || level == "25" || level == "50" || level == "75" ||
         level == "none";
}

bool IsScanPriority(std::string_view priority) {
  return priority == "utility" || priority == "standard";
}

std::vector<std::string> DefaultRoots() {
  return {"~", "/usr", "/opt", "/var"};
}

// ScanEvery, ScanEveryHours and Manual describe one setting and have to be changed together, as
// Apply does.
Config DefaultConfig() {
  Config cfg;
  cfg.Roots = DefaultRoots();
  cfg.ScanEvery = "1h";
  cfg.ScanEveryHours = 1;
  cfg.Manual = false;
  cfg.MinBatteryPercent = 30;
  cfg.AutoUpdate = true;
  cfg.IncludeProtected = false;
  cfg.ScanPriority = "utility";
  cfg.Throttle = "50";
  cfg.HistoryBudget = 0;
  return cfg;
}

std::string ConfigPath(const std::string& store_dir) {
  return JoinPath(store_dir, "config.json");
}

LoadedConfig LoadConfig(const std::string& store_dir, const std::string& home) {
  LoadedConfig out{DefaultConfig(), std::nullopt};
  auto data = ReadConfigFile(ConfigPath(store_dir));
  if (!data) {
    // The config keeps its defaults here; an absent file leaves them too, but without an error.
    out.error = data.error();
  } else if (data->has_value()) {
    std::expected<FileSettings, DecodeError> settings = Parse(**data);
    if (!settings) {
      // Apply has not run at this point, so no key of a file that fails to decode takes effect.
      out.error = Error("config.json: " + settings.error().message);
    } else if (std::string problems = Apply(*settings, out.config);
               !problems.empty()) {
      out.error = Error(std::move(problems));
    }
  }
  // Runs after every outcome above, since the default roots contain ~ as well.
  ExpandAll(out.config, home);
  return out;
}

}  // namespace brevane::agent
