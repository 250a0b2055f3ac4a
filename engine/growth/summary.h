// A growth summary is the small record that every saved scan of a root
// leaves behind: the identity and allocated size of the root and of every
// directory in it holding at least 16 MiB. Summaries outlive the indexes
// they were made from, so the growth of a directory between two times is
// the difference of its sizes in two summaries. File layout in
// growth/summary_writer.h.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brevane::growth {

// Nanoseconds since the Unix epoch. Summaries carry no zone of their own:
// whoever shows a time or buckets it by calendar applies the local zone.
using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

using VolumeUUID = std::array<std::uint8_t, 16>;

// Directories below this subtree size are left out of a summary; the root
// is always in it.
inline constexpr std::uint64_t kMinRecordedAlloc = 16ull << 20;

// A directory's identity across summaries: it survives moves and renames.
struct Key {
  std::uint64_t FileID = 0;
  std::int64_t CrtimeSec = 0;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return std::hash<std::uint64_t>()(k.FileID * 0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint64_t>(k.CrtimeSec));
  }
};

struct Record {
  std::uint64_t FileID = 0;
  std::int64_t CrtimeSec = 0;
  // Attributed allocated bytes of the whole subtree.
  std::uint64_t Alloc = 0;
  // FileID of the parent directory's record; 0 for the root's record.
  std::uint64_t Parent = 0;
  // The directory's own name; the root path for the root's record.
  std::string Name;
  // The size rests on approximate data left by an incremental scan.
  bool Unsure = false;

  Key key() const { return {FileID, CrtimeSec}; }
  bool operator==(const Record&) const = default;
};

struct Summary {
  std::string Root;     // canonical path of the scanned root
  VolumeUUID Volume{};  // all zero when unknown
  Time Created{};       // creation time of the index summarised
  std::vector<Record> Records;
  bool operator==(const Summary&) const = default;
};

}  // namespace brevane::growth
