// The agent's cached volume facts, <store>/volume.json, as the read
// commands see them. The agent's tick collects facts that only slow system
// commands know (container sizes, the Data volume's UUID, local snapshots,
// swap in use, the Go cache folders) and keeps each with when and how it
// was measured; the reports only read the file, never refresh it. One
// object per fact:
//
//   {"last_attempt": time, "value": ..., "source": text, "at": time,
//    "error": text, "reason": text}
//
// under the keys "apfs", "data_uuid", "snapshots", "swap_used", "go_env",
// "gocache", "gomodcache" and "purgeable". Times are RFC 3339.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/time.h"
#include "errors/error.h"

namespace brevane::agent {

struct Fact {
  cli::Time LastAttempt{};  // zero: never attempted
  nlohmann::json Value;     // null: unknown
  std::string Source;
  cli::Time At{};  // zero: never measured
  std::string Error;
  std::string Reason;

  bool HasValue() const { return !Value.is_null(); }
};

struct VolumeCache {
  Fact apfs;  // list of containers {UUID, Capacity, Free, Volumes}
  Fact data_uuid;
  Fact snapshots;  // {count, names}
  Fact swap_used;
  Fact go_env;
  Fact gocache;
  Fact gomodcache;
  Fact purgeable;

  // The text value of a fact, or empty when it has none (or not a text).
  static std::string Text(const Fact& fact);
};

// <store>/volume.json.
std::string VolumePath(const std::string& store_dir);

// The cache and the error of reading it: a file that is missing, unreadable
// or not a JSON object gives the empty cache and the error; a fact whose
// fields have the wrong types is left empty (the error names it) while the
// other facts stay filled.
struct VolumeRead {
  VolumeCache cache;
  std::optional<brevane::Error> error;
};
VolumeRead ReadVolume(const std::string& store_dir);

// Decodes the file's bytes (what ReadVolume does after reading).
VolumeRead DecodeVolume(std::string_view text);

}  // namespace brevane::agent
