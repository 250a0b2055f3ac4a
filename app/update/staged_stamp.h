// A fingerprint of a staged app folder, so that a change to it after it
// was verified is noticed: the folder's inode, the newest modification or
// status-change time below it, and how many entries it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brevane::kit {

struct StagedStamp {
  std::uint64_t fileID = 0;
  double newest = 0;  // seconds since 1970
  std::int64_t count = 0;
  bool operator==(const StagedStamp&) const = default;

  // None for a path that is missing, not a folder (a link to one
  // included) or cannot be listed. newest starts at the folder's own
  // modification time and rises to every entry's modification and status
  // change times; count is the entries at every depth. Links are never
  // followed; a folder below that cannot be listed counts but is not
  // entered.
  static std::optional<StagedStamp> of(const std::string& path);
};

}  // namespace brevane::kit
