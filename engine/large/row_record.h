// The fixed 56-byte record of a row in the candidate store's row file.
//
//   offset  width  encoding          field
//        0      4  u32 big-endian    node id of the folder in the scan tree
//        4      4  u32 little-endian name length in bytes
//        8      8  u64 little-endian offset of the name in the name file
//       16      8  u64 little-endian Alloc
//       24      8  u64 little-endian Logical
//       32      8  u64 little-endian Naive
//       40      8  u64 little-endian Exclusive
//       48      8  u64 little-endian Flags
//
// The node id is big-endian so that a bytewise sort of the records orders
// them by node. Names live in a file of their own, back to back, so the
// records sort as plain fixed-size records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "large/row.h"

namespace brevane::large {

inline constexpr std::size_t kRowRecordSize = 56;

struct RowRecord {
  std::uint32_t Node = 0;
  std::uint32_t NameLen = 0;
  std::uint64_t NameOffset = 0;
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  std::uint64_t Flags = 0;
};

void EncodeRowRecord(const RowRecord& rec, std::uint8_t* out);
RowRecord DecodeRowRecord(const std::uint8_t* in);
// The node id of an encoded record.
std::uint32_t RecordNode(const std::uint8_t* in);

}  // namespace brevane::large
