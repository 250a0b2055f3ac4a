// One directory entry as the listing hands it on, and the identity of an
// opened folder. Read by the listers, the aggregation, the shared-object
// table and incremental rescans.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace brevane::bridge {

// Record::Kind values.
inline constexpr std::uint8_t kKindFile = 1;
inline constexpr std::uint8_t kKindDir = 2;
inline constexpr std::uint8_t kKindSymlink = 3;
inline constexpr std::uint8_t kKindOther = 4;  // device, socket, pipe, unknown

// Record::Valid bits: which fields hold a value.
enum Valid : std::uint32_t {
  kValidCrtime = 0x0001,
  kValidMtime = 0x0002,
  kValidFlags = 0x0004,
  kValidEntryCount = 0x0008,
  kValidMountPoint = 0x0010,
  kValidLinkCount = 0x0020,
  kValidLogical = 0x0040,
  kValidAlloc = 0x0080,
  kValidCloneID = 0x0100,
  kValidExtFlags = 0x0200,
  kValidIdentity = 0x0800,  // object type and file id
  kValidPrivateSize = 0x1000,
};

// Record::ExtFlags bits the walk reads.
inline constexpr std::uint64_t kExtMayShareBlocks = 0x01;
inline constexpr std::uint64_t kExtSharesAllBlocks = 0x40;

// Record::Flags bits (BSD file flags). Linux has no such field; the listing
// maps the statx attributes that have a BSD equivalent.
inline constexpr std::uint32_t kFlagNoDump = 0x01;
inline constexpr std::uint32_t kFlagImmutable = 0x02;
inline constexpr std::uint32_t kFlagAppend = 0x04;
inline constexpr std::uint32_t kFlagCompressed = 0x20;

// Name, Kind and FileID are always filled; any other field whose Valid bit
// is absent holds 0.
struct Record {
  // A view into the name buffer of the Batch that read the entry, valid
  // until the next read on that Batch. Bytes, not necessarily UTF-8.
  std::span<const std::uint8_t> Name;
  std::uint8_t Kind = 0;
  std::uint64_t FileID = 0;
  std::int64_t Crtime = 0;  // birth time, ns since the Unix epoch
  std::int64_t Mtime = 0;   // ns since the Unix epoch
  std::uint32_t Flags = 0;
  std::uint32_t EntryCount = 0;
  std::uint32_t LinkCount = 0;
  std::uint32_t Valid = 0;
  std::int32_t Err = 0;  // errno of this one entry's attribute read
  bool MountPoint = false;
  // A directory whose device is not the listed folder's. A mount root on
  // the same device may show a folder the walk already counts.
  bool OtherDevice = false;
  std::uint64_t Logical = 0;
  std::uint64_t Alloc = 0;
  std::uint64_t CloneID = 0;
  std::uint64_t ExtFlags = 0;
  std::uint64_t PrivateSize = 0;

  std::string_view NameText() const {
    return {reinterpret_cast<const char*>(Name.data()), Name.size()};
  }
};

// The identity of an opened folder.
struct DirID {
  std::uint64_t Dev = 0;
  std::uint64_t Ino = 0;
  bool operator==(const DirID&) const = default;
};

}  // namespace brevane::bridge
