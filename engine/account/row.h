// The stored form of one object (diskRow) and of one key record.
//
// Row encoding, 88 bytes, little-endian; the same bytes serve the memory
// slabs and the data file (row id at offset id * 88):
//   0   u64 A          8   u64 B (two's complement)
//   16  u64 Alloc      24  u64 Logical      32  u64 Private
//   40  u64 OwnerFileID (file id of the owner's folder)
//   48  u64 NameOff    (the owner's name in the names file)
//   56  u32 Owner      60  u32 LCA          64  u32 Refs
//   68  u32 LinkCount  72  u32 Next (1-based id of the next row of the
//                                    same hash chain, 0 at the end)
//   76  u32 Flags      80  u32 NameLen      84  4 zero bytes
//
// Key record, 24 bytes, sorted byte-wise to give the objects' key order:
//   0   u64 A          8   u64 B            16  u8 (3 - kind)
//   17  3 zero bytes   20  u32 object id
#pragma once

#include <cstddef>
#include <cstdint>

#include "account/key.h"

namespace brevane::account {

inline constexpr std::size_t kRowBytes = 88;
inline constexpr std::size_t kKeyRecordBytes = 24;

struct diskRow {
  account::Key Key;
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Private = 0;
  std::uint64_t OwnerFileID = 0;
  std::uint64_t NameOff = 0;
  std::uint32_t Owner = 0;
  std::uint32_t LCA = 0;
  std::uint32_t Refs = 0;
  std::uint32_t LinkCount = 0;
  std::uint32_t Next = 0;
  std::uint32_t Flags = 0;
  std::uint32_t NameLen = 0;
  bool operator==(const diskRow&) const = default;
};

// A slot of the row cache: the row, the id it holds (object id + 1; 0 for
// an empty slot) and whether it differs from its stored copy.
struct cacheRow {
  diskRow row;
  std::uint32_t id = 0;
  bool dirty = false;
};

void encodeRow(const diskRow& row, std::uint8_t* out);
diskRow decodeRow(const std::uint8_t* in);

void keyRecord(const Key& key, std::uint8_t kind, std::uint32_t id,
               std::uint8_t* out);
// The object id in a key record.
std::uint32_t keyRecordID(const std::uint8_t* rec);

}  // namespace brevane::account
