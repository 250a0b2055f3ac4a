/*
 * Reads here fall back to a default when a file can't be used, while writes first refuse a file
 * they can't extend, then change one key of the whole object and hand it to Write, which makes the
 * folder and replaces the file. Changes to the settings go through the engine's reader and lock;
 * the check time uses this file's own helpers.
 */
#include "app/update/auto_update_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>

#include "agent/config_lock.h"
#include "agent/config_object.h"
#include "agent/paths.h"
#include "agent/write_file.h"
#include "app/bundle/update_log.h"
#include "app/records/json_file.h"

namespace brevane::kit {
namespace {

using nlohmann::json;

// The file's object; none when it is missing or damaged (too large, too
// deep, not JSON, not an object).
std::optional<json> ReadObject(const std::string& path) {
  Result<json> j = ReadJSONFile(path);
  if (!j || !j->is_object()) return std::nullopt;
  return std::move(*j);
}

// Whether the file is there but not an object this store could add to:
// it is left as it is rather than written over.
bool Damaged(const std::string& path) {
  Result<json> j = ReadJSONFile(path);
  // A missing file is not damage: recordCheck may create it. Other read errors count, so a file
  // that merely can't be read is not replaced either.
  if (!j) return j.error().sys_errno() != ENOENT;
  // A lone null passes as empty, and recordCheck then starts from a new object.
  return !j->is_object() && !j->is_null();
}

// Makes the folder and its missing parents with mode 0700.
bool MakeDirs(const std::string& dir) {
  // Tries the folder itself first and climbs only on ENOENT. EEXIST counts as success, so another
  // process making the same folder meanwhile does no harm.
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT) return false;
  const std::string parent = agent::CleanPath(dir + "/..");
  // Where going up no longer changes the path, as at the root, the recursion has to end.
  if (parent == dir || !MakeDirs(parent)) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

AutoUpdateStore::Outcome Write(const std::string& dir, const std::string& path,
                               const json& object) {
  if (!MakeDirs(dir) ||
      !agent::WriteFileAtomic(path, agent::EncodeConfigObject(object, true),
                              0600)) {
    return std::unexpected(
        AutoUpdateStoreError{AutoUpdateStoreError::Kind::unwritable, path});
  }
  return {};
}

}  // namespace

std::string AutoUpdateStoreError::description() const {
  return kind == Kind::unreadable
             ? path + " is not a JSON object; fix or remove it"
             : "couldn't write " + path;
}

AutoUpdateStore AutoUpdateStore::live(const EnvLookup& env) {
  return AutoUpdateStore(storeFolder(env));
}

AutoUpdateStore AutoUpdateStore::live(
    const std::map<std::string, std::string>& env, const std::string& home) {
  std::map<std::string, std::string> vars = env;
  // Set after the copy, so home wins over a HOME already in env.
  vars["HOME"] = home;
  return live(EnvOf(std::move(vars)));
}

bool AutoUpdateStore::enabled() const {
  // The engine's own reader of its settings, with its limits.
  const auto object = agent::ReadConfigObject(dir_);
  if (!object) return true;
  auto it = object->find("autoUpdate");
  // The type test must come before get<bool>, which throws on a value of another type.
  return it == object->end() || !it->is_boolean() || it->get<bool>();
}

AutoUpdateStore::Outcome AutoUpdateStore::setEnabled(bool on) const {
  // Taken before the read and kept in scope until Write has returned; with the read outside it, a
  // change made by another process in between would be overwritten.
  auto lock = agent::LockConfig(dir_);
  if (!lock) {
    return std::unexpected(AutoUpdateStoreError{
        AutoUpdateStoreError::Kind::unwritable, configURL()});
  }
  auto object = agent::ReadConfigObject(dir_);
  if (!object) {
    return std::unexpected(AutoUpdateStoreError{
        AutoUpdateStoreError::Kind::unreadable, configURL()});
  }
  (*object)["autoUpdate"] = on;
  return Write(dir_, configURL(), *object);
}

std::optional<AutoUpdateStore::Time> AutoUpdateStore::lastCheck() const {
  const auto object = ReadObject(stateURL());
  if (!object) return std::nullopt;
  auto it = object->find("lastCheck");
  if (it == object->end() || !it->is_number()) return std::nullopt;
  const double seconds = it->get<double>();
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
    return std::nullopt;
  }
  return Time(std::chrono::duration_cast<Time::duration>(
      std::chrono::duration<double>(seconds)));
}

AutoUpdateStore::Outcome AutoUpdateStore::recordCheck(Time when) const {
  if (Damaged(stateURL())) {
    return std::unexpected(AutoUpdateStoreError{
        AutoUpdateStoreError::Kind::unreadable, stateURL()});
  }
  // Damaged has turned away the other cases, so the empty object stands in only for a missing file
  // or a null.
  json object = ReadObject(stateURL()).value_or(json::object());
  const double seconds =
      std::chrono::duration<double>(when.time_since_epoch()).count();
  // Stored as an integer: 2.5 becomes 3 and -2.5 becomes -3.
  object["lastCheck"] = std::llround(seconds);
  return Write(dir_, stateURL(), object);
}

}  // namespace brevane::kit
