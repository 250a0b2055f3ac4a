// The APFS facts that diskutil reports: its containers with their volumes,
// and the volume UUID of a path. The property-list parsing is kept apart
// from running the program, so it works (and is tested) on any platform;
// where diskutil does not exist, running it fails like any start failure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bvx/shared_with.h"
#include "errors/error.h"

namespace brevane::ledger {

// Property-list keys in brackets.
struct APFSVolume {
  std::string UUID;                 // APFSVolumeUUID
  std::string Name;                 // Name
  std::vector<std::string> Roles;   // Roles, such as "Data" or "System"
  std::uint64_t CapacityInUse = 0;  // CapacityInUse, bytes
};

struct Container {
  std::string UUID;                 // APFSContainerUUID
  std::uint64_t Capacity = 0;       // CapacityCeiling, bytes
  std::uint64_t Free = 0;           // CapacityFree, bytes
  std::vector<APFSVolume> Volumes;  // Volumes
};

// Keys are the field names.
void to_json(nlohmann::ordered_json& out, const APFSVolume& v);
void to_json(nlohmann::ordered_json& out, const Container& c);

// The containers of `diskutil apfs list -plist` output: the array under
// the top-level "Containers" key (none when absent). Other keys are
// ignored; input that does not parse, or a value of the wrong type, fails.
Result<std::vector<Container>> ParseDiskutil(std::string_view plist);

// The top-level "VolumeUUID" of `diskutil info -plist` output; empty when
// the key is absent.
Result<std::string> ParseVolumeInfo(std::string_view plist);

// The program and the time it may take.
inline constexpr const char* kDiskutilPath = "/usr/sbin/diskutil";
inline constexpr std::chrono::seconds kDiskutilLimit{5};

// Runs diskutil with the arguments, killed after 5 seconds or when the
// context ends; its standard output. A start failure (such as a system
// without diskutil), a non-zero exit or the deadline is an error.
Result<std::string> diskutil(const bvx::Context& ctx,
                             const std::vector<std::string>& args);

// `diskutil apfs list -plist`, parsed. Here (no diskutil): one container
// per local block-device file system (LocalContainers).
Result<std::vector<Container>> Diskutil(const bvx::Context& ctx);

// `diskutil info -plist <path>`, its VolumeUUID. Here: the file system's
// UUID from libblkid (bridge::VolumeUUID) as text.
Result<std::string> VolumeUUID(const bvx::Context& ctx,
                               const std::string& path);

}  // namespace brevane::ledger
