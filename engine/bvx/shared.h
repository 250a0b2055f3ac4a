// The shared-objects file (.bvs) that lies beside every index file: the
// scan's shared objects (clones and hard links) with their sizes, and every
// reference from a directory node to an object, stored twice (grouped by
// directory, and listed per object). This header holds the constants of the
// layout that the writer (shared_writer.h) and the reader (shared_reader.h)
// agree on; the writer's header comment documents the layout itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bvx/types.h"

namespace brevane::bvx {

inline constexpr char kSharedMagic[4] = {'B', 'V', 'S', '1'};
inline constexpr std::uint16_t kSharedVersion = 3;
inline constexpr std::uint16_t kSharedHeaderSize = 256;
inline constexpr int kSharedSections = 6;

// Header offsets.
inline constexpr std::size_t kSharedOffVersion = 4;
inline constexpr std::size_t kSharedOffHeaderSize = 6;
inline constexpr std::size_t kSharedOffID = 8;
inline constexpr std::size_t kSharedOffHeaderCRC = 12;
inline constexpr std::size_t kSharedOffNodes = 16;
inline constexpr std::size_t kSharedOffObjects = 20;
inline constexpr std::size_t kSharedOffRefs = 24;
inline constexpr std::size_t kSharedOffGroups = 32;
inline constexpr std::size_t kSharedOffSections = 40;  // 24 bytes each
inline constexpr std::size_t kSharedSectionEntry = 24;
inline constexpr std::size_t kSharedOffTail = 184;  // zero to the end

// Sections, in file order.
enum SharedSection : int {
  kSecObjects = 0,          // object records
  kSecGroups = 1,           // reference groups by directory
  kSecObjectIndex = 2,      // u64 offset of every 128th object record
  kSecGroupIndex = 3,       // 20-byte entry for every 128th group
  kSecObjectRefs = 4,       // per-object reference lists
  kSecObjectRefsIndex = 5,  // u64 offset of every 16th list
};

inline constexpr std::uint32_t kObjectsPerIndexEntry = 128;
inline constexpr std::uint32_t kGroupsPerIndexEntry = 128;
inline constexpr std::uint32_t kListsPerIndexEntry = 16;
inline constexpr std::size_t kGroupIndexEntrySize = 20;

// Object flags as callers see them, and the flag byte stored in a record.
enum SharedObjectFlag : std::uint32_t {
  kObjectCarried = 0x001,   // byte 0x01: no meaning of its own
  kObjectClone = 0x002,     // byte 0x02
  kObjectHardLink = 0x004,  // byte 0x04; never together with a clone
  kObjectApprox = 0x100,    // byte 0x08: exclusive bytes are approximate
};
inline constexpr std::uint32_t kObjectFlagsKnown =
    kObjectCarried | kObjectClone | kObjectHardLink | kObjectApprox;

inline std::uint8_t objectFlagByte(std::uint32_t flags) {
  return static_cast<std::uint8_t>((flags & 0x7) |
                                   ((flags & kObjectApprox) ? 0x08 : 0));
}
inline std::uint32_t objectFlags(std::uint8_t b) {
  return (b & 0x7u) | ((b & 0x08) ? kObjectApprox : 0u);
}

// One shared object as the file records it.
struct SharedObjectInfo {
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  NodeID Owner = 0;
  std::uint32_t Refs = 0;
  std::uint32_t Links = 0;
  std::uint32_t Flags = 0;  // SharedObjectFlag bits
  bool operator==(const SharedObjectInfo&) const = default;
};

// The .bvs path of an index: the index path without a final ".bvx", plus
// ".bvs".
inline std::string SharedPath(std::string_view index_path) {
  if (index_path.size() >= 4 && index_path.ends_with(".bvx")) {
    index_path.remove_suffix(4);
  }
  std::string out(index_path);
  out += ".bvs";
  return out;
}

}  // namespace brevane::bvx
