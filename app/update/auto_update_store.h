// The two small files of automatic updating in the store folder: the
// `autoUpdate` key of the engine's config.json (absent or anything but
// false means on; every other key is kept) and update-state.json with the
// time of the last feed check. Both are replaced atomically by rename; a
// change of config.json holds the engine's config.lock around its read,
// change and rename, so neither this nor `brevane config set` loses the
// other's change.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "app/bundle/env_lookup.h"

namespace brevane::kit {

struct AutoUpdateStoreError {
  enum class Kind { unreadable, unwritable };
  Kind kind;
  std::string path;
  std::string description() const;
  bool operator==(const AutoUpdateStoreError&) const = default;
};

class AutoUpdateStore {
 public:
  using Time = std::chrono::system_clock::time_point;
  using Outcome = std::expected<void, AutoUpdateStoreError>;

  explicit AutoUpdateStore(std::string dir) : dir_(std::move(dir)) {}

  // The engine's store folder (kit::storeFolder, app/bundle/update_log.h).
  static AutoUpdateStore live(const EnvLookup& env);
  // The same with home as the home folder.
  static AutoUpdateStore live(const std::map<std::string, std::string>& env,
                              const std::string& home);

  const std::string& dir() const { return dir_; }
  std::string configURL() const { return dir_ + "/config.json"; }
  std::string stateURL() const { return dir_ + "/update-state.json"; }

  // Never fails: anything but a literal false reads as on.
  bool enabled() const;
  // Refuses (`unreadable`) to replace a config.json that is not a JSON
  // object, and leaves it untouched.
  Outcome setEnabled(bool on) const;
  // Never fails: none for anything but a number under lastCheck.
  std::optional<Time> lastCheck() const;
  // Whole seconds, halves away from zero. A damaged file (not JSON, not an
  // object, too large or too deep) is left as it is: unreadable.
  Outcome recordCheck(Time when) const;

 private:
  std::string dir_;
};

}  // namespace brevane::kit
