// What the app knows of the background agent's Full Disk Access: the
// agent runs its own copy of the engine (<store>/bin/brevane) and records
// in <store>/access.json whether that copy could open protected places.
// The record counts only while it describes the executable there now. And
// the note's remembered dismissal, two keys of the user defaults (scoped
// by BREVANE_TEST_SCOPE like the privacy keys), which turning the agent on
// clears.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/bundle/env_lookup.h"
#include "app/settings/user_defaults.h"

namespace brevane::kit {

class FullDiskAccessNote {
 public:
  FullDiskAccessNote(const EnvLookup& env, std::shared_ptr<UserDefaults> store);

  // The agent's access as recorded; none when unknown: no readable record,
  // a member missing or of another type, full_disk_access_known false, or
  // an inode that is not the executable's now.
  static std::optional<bool> agentGranted(const EnvLookup& env);

  // Removes both keys of the dismissal.
  void reset();

  const std::string& key() const { return key_; }
  const std::string& legacyKey() const { return legacyKey_; }

 private:
  std::shared_ptr<UserDefaults> store_;
  std::string key_;
  std::string legacyKey_;
};

}  // namespace brevane::kit
