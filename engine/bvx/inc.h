// The incremental sidecar (.bvi) beside an index: what the next incremental
// rescan needs and the index does not hold. Layout, all integers
// little-endian, nothing aligned, nothing of variable width:
//
//   header (96 bytes)
//     0  "BVI1"           4  u16 version 3     6  u16 0
//     8  u32 index id    12  u32 R (rows)     16  u64 EventID
//    24  u64 RootDev     32  u64 RootIno      40  UUID text, zero-padded
//    80  s64 RootCtime   88  u32 T (pairs)    92  u32 0
//   R rows of 32 bytes: u64 KeyA, s64 KeyB, u64 Private, u8 Kind,
//     u8 Flags, u16 name length L, u32 0
//   the owner names of rows 0..R-1 back to back (sum of L bytes)
//   T pairs: u32 node id, u32 count, ascending by node id
//   u32 CRC-32C of every byte before it
//
// The size is therefore exactly 96 + 32R + sum(L) + 8T + 4. The sidecar is
// bound to its index by the index id and is not synced: losing it only
// makes the next rescan run in full.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bvx/format.h"
#include "errors/error.h"

namespace brevane::bvx {

constexpr std::size_t kIncHeaderSize = 96;
constexpr std::size_t kIncRowSize = 32;
constexpr std::size_t kIncUUIDMax = 36;
constexpr std::size_t kIncNameMax = 65535;
constexpr std::uint16_t kIncVersion = 3;

struct IncRow {
  std::uint64_t KeyA = 0;
  std::int64_t KeyB = 0;
  std::uint64_t Private = 0;
  std::uint8_t Kind = 0;
  std::uint8_t Flags = 0;
  std::uint16_t nameLen = 0;  // set when reading
  std::uint32_t nameOff = 0;  // offset in the names region, set when reading
};

class Inc {
 public:
  std::uint64_t EventID = 0;
  std::string UUID;
  std::uint64_t RootDev = 0;
  std::uint64_t RootIno = 0;
  std::int64_t RootCtime = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> TimedOut;
  std::vector<IncRow> Rows;
  // Owner names a writer supplies, by row number; empty in a read sidecar.
  std::unordered_map<std::uint32_t, std::string> Names;

  // The row with key (kind, a, b), or -1. The first call sorts the row
  // numbers once; an Inc is used by one thread at a time.
  std::int64_t Lookup(std::uint8_t kind, std::uint64_t a, std::int64_t b);

  // The owner name of a row: from the names region of a read sidecar, else
  // from Names. Empty for a row without one or out of range.
  Bytes OwnerName(std::uint32_t row) const;

 private:
  friend Result<Inc> ReadInc(const std::string& index_path,
                             std::uint32_t index_id);

  std::vector<std::uint32_t> by_key_;
  // A read sidecar's bytes; the names region is kept as offsets into them
  // so copies and moves of the Inc stay valid.
  std::string file_;
  std::size_t names_off_ = 0;
  std::size_t names_len_ = 0;
};

// The error when an index has no sidecar; recognise it with Error::Is.
const Error& NoIncSidecar();

// The index path without a final ".bvx", plus ".bvi".
std::string IncPath(std::string_view index_path);

// Writes the sidecar of the index at index_path and publishes it by rename.
Status WriteInc(const std::string& index_path, std::uint32_t index_id,
                const Inc& inc);

// Reads and checks the whole sidecar.
Result<Inc> ReadInc(const std::string& index_path, std::uint32_t index_id);

// Streams the sidecar in constant memory and lists, ascending, the rows
// whose Flags share a bit with mask, after checking the whole file's CRC.
Result<std::vector<std::uint32_t>> IncFlagged(const std::string& index_path,
                                              std::uint32_t index_id,
                                              std::uint8_t mask);

}  // namespace brevane::bvx
