/*
 * Turns a Run into one compact JSON line and reads such a line back. RunJSON sets the keys in
 * their order on disk and EncodeRun dumps that object; DecodeRun parses a line and draws the
 * fields out through Take and TakeOptional, with root and start handled apart. A missing key is
 * accepted on reading, so a key spelled differently in RunJSON and DecodeRun would lose its value
 * without an error. A new field therefore has to be added to both under the same name.
 */
#include "history/run.h"

#include "cli/json.h"
#include "cli/json_parse.h"
#include "cli/names.h"

namespace brevane::history {
namespace {

// Leaving the key out loses nothing, since DecodeRun gives an empty string for a missing key.
void PutIfNotEmpty(nlohmann::ordered_json& obj, const char* key,
                   const std::string& value) {
  if (!value.empty()) obj[key] = value;
}

// Copies one value if it has the JSON kind that T asks for. A missing key or a null is success and
// leaves *out as it was, so the default set in Run stays; false means a wrong kind or an integer
// out of range.
template <class T>
bool Take(const nlohmann::json& obj, const char* key, T* out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else if constexpr (std::is_floating_point_v<T>) {
    // Integers pass as well: 400 is a valid duration_s.
    if (!it->is_number()) return false;
  } else if constexpr (std::is_unsigned_v<T>) {
    // The parser stores integers without a minus sign as unsigned, so this turns down -1 as well
    // as 1.5.
    if (!it->is_number_unsigned()) return false;
  } else {
    if (!it->is_number_integer()) return false;
  }
  if constexpr (std::is_integral_v<T>) {
    // Integers must fit; nlohmann would wrap them silently.
    if (it->is_number_unsigned()) {
      // Read at full 64-bit width before comparing. For an int, 99999999999 is above the maximum
      // of 2147483647 and is refused here instead of being cut down.
      const auto v = it->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return false;
      }
      *out = static_cast<T>(v);
      return true;
    }
    // Negative values come this way. An unsigned T does not get here, since the check above let
    // only unsigned numbers through.
    const auto v = it->get<std::int64_t>();
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
      return false;
    }
    *out = static_cast<T>(v);
    return true;
  } else {
    *out = it->get<T>();
    return true;
  }
}

template <class T>
bool TakeOptional(const nlohmann::json& obj, const char* key,
                  std::optional<T>* out) {
  // Looked up here as well because Take also returns true for a missing key, which would turn
  // "unknown" into a known 0.
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  T value{};
  if (!Take(obj, key, &value)) return false;
  *out = value;
  return true;
}

}  // namespace

bool Run::Finished() const {
  return Outcome == "done" || Outcome == "timed_out";
}

// ordered_json keeps keys in the order they are first set, so moving these assignments changes the
// line on disk.
nlohmann::ordered_json RunJSON(const Run& run) {
  nlohmann::ordered_json obj = nlohmann::ordered_json::object();
  // A root is a path of bytes: one that is not plain text keeps its bytes
  // as {"b64": ...}.
  obj["root"] = nlohmann::ordered_json(cli::encodeName(run.Root));
  obj["mode"] = run.Mode;
  obj["started_by"] = run.StartedBy;
  obj["throttle"] = run.Throttle;
  obj["workers"] = run.Workers;
  // The offset is asked for the start time itself, not for the moment of writing.
  obj["start"] = cli::FormatRFC3339Nano(run.Start, cli::LocalOffset(run.Start));
  obj["duration_s"] = run.DurationS;
  obj["dirs"] = run.Dirs;
  obj["entries"] = run.Entries;
  obj["bytes"] = run.Bytes;
  obj["cpu_s"] = run.CPUS;
  obj["disk_read_bytes"] = run.DiskReadBytes;
  obj["load_1m"] = run.Load1;
  obj["paced_s"] = run.PacedS;
  obj["outcome"] = run.Outcome;
  PutIfNotEmpty(obj, "full_reason", run.FullReason);
  obj["timed_out_dirs"] = run.TimedOutDirs;
  PutIfNotEmpty(obj, "error", run.Error);
  // Tests whether a value is present, not whether it is nonzero: a known 0 is written.
  if (run.DiskWrittenBytes) obj["disk_written_bytes"] = *run.DiskWrittenBytes;
  if (run.LogicalWrittenBytes) {
    obj["logical_written_bytes"] = *run.LogicalWrittenBytes;
  }
  PutIfNotEmpty(obj, "refs_path", run.RefsPath);
  PutIfNotEmpty(obj, "rows_path", run.RowsPath);
  return obj;
}

std::string EncodeRun(const Run& run) { return cli::DumpJSON(RunJSON(run)); }

// The run is built in a local and returned only when the whole line was accepted, so a caller
// never gets one that is half filled.
Result<Run> DecodeRun(std::string_view line) {
  auto parsed = cli::ParseJSON(line);
  if (!parsed || !parsed->is_object()) {
    return Fail("history: not a JSON object");
  }
  const nlohmann::json& obj = *parsed;
  Run run;
  std::string start;
  // Not read through Take, which would refuse the {"b64": ...} form because it is an object and
  // not a string.
  if (auto it = obj.find("root"); it != obj.end() && !it->is_null()) {
    auto root = cli::decodeName(*it);
    if (!root) return Fail("history: a field has the wrong type");
    run.Root = *std::move(root);
  }
  // The chain stops at the first field that fails, and the error does not say which one.
  const bool ok =
      Take(obj, "mode", &run.Mode) && Take(obj, "started_by", &run.StartedBy) &&
      Take(obj, "throttle", &run.Throttle) &&
      Take(obj, "workers", &run.Workers) && Take(obj, "start", &start) &&
      Take(obj, "duration_s", &run.DurationS) && Take(obj, "dirs", &run.Dirs) &&
      Take(obj, "entries", &run.Entries) && Take(obj, "bytes", &run.Bytes) &&
      Take(obj, "cpu_s", &run.CPUS) &&
      Take(obj, "disk_read_bytes", &run.DiskReadBytes) &&
      Take(obj, "load_1m", &run.Load1) && Take(obj, "paced_s", &run.PacedS) &&
      Take(obj, "outcome", &run.Outcome) &&
      Take(obj, "full_reason", &run.FullReason) &&
      Take(obj, "timed_out_dirs", &run.TimedOutDirs) &&
      Take(obj, "error", &run.Error) &&
      TakeOptional(obj, "disk_written_bytes", &run.DiskWrittenBytes) &&
      TakeOptional(obj, "logical_written_bytes", &run.LogicalWrittenBytes) &&
      Take(obj, "refs_path", &run.RefsPath) &&
      Take(obj, "rows_path", &run.RowsPath);
  if (!ok) return Fail("history: a field has the wrong type");
  // A missing or empty start leaves the default time; only a text that is there must parse.
  if (!start.empty()) {
    auto t = cli::ParseRFC3339(start);
    if (!t) return Fail(t.error().Wrap("history: start"));
    run.Start = *t;
  }
  return run;
}

}  // namespace brevane::history
