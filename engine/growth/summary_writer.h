// Writing growth summary files (.bvg).
//
// File layout (all integers little-endian, no padding anywhere):
//
//   0       4  magic "BVG1"
//   4       4  u32 version: 2 when written; 1 and 2 are read
//   8       8  s64 creation time, nanoseconds since the Unix epoch
//   16     16  volume UUID, raw bytes (all zero when unknown)
//   32      4  u32 L, length of the root path
//   36      L  root path bytes, no terminator
//   36+L    4  u32 N, number of records
//   40+L    …  N records back to back
//   end-4   4  u32 CRC-32 (IEEE, as zlib computes it) of every byte before it
//
// A record (version 2, 35 bytes plus the name):
//
//   8  u64 file id          8  s64 creation time, whole Unix seconds
//   8  u64 subtree alloc    8  u64 parent's file id (0 for the root)
//   2  u16 name length M    M  name bytes
//   1  unsure: written 0 or 1, read as bit 0
//
// A version 1 record has no unsure byte (34 bytes plus the name).
//
// The file is published as <path>.tmp renamed onto <path>, without a sync:
// a summary lost to a crash costs one point of history, and a torn file
// fails its CRC and is read as invalid, never as wrong data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "errors/error.h"
#include "growth/summary.h"

namespace brevane::growth {

inline constexpr char kMagic[4] = {'B', 'V', 'G', '1'};
inline constexpr std::uint32_t kVersion = 2;
// Fixed bytes of the header before the root path, and of the header and
// CRC together (the record count adds 4 more).
inline constexpr std::size_t kHeaderFixed = 36;
inline constexpr std::size_t kFileFixed = 40;
// Fixed bytes of a version 1 record; version 2 adds the unsure byte.
inline constexpr std::size_t kRecordFixedV1 = 34;
inline constexpr std::size_t kMaxName = 65535;

// The whole file's bytes, or "growth: name too long" for a name (the root
// path as the root's record name included) over 65,535 bytes.
Result<std::string> Encode(const Summary& summary);

// Encodes the summary as version 2 and publishes it at path, making path's
// directory (with its parents, mode 0700) first. A name too long writes
// nothing; a failed write removes its ".tmp" file. A ".tmp" left by an
// interrupted write is overwritten.
Status Write(const std::string& path, const Summary& summary);

}  // namespace brevane::growth
