// The encoding of one directory record of an index file, shared by the
// writer (which produces it) and the reader (which derives the same
// other-files totals when it decodes a record).
//
// A record is, in order:
//   varint   ChildCount
//   varint   name id (dictionary index)
//   zigzag   FileID - previous FileID   (64-bit wrap-around)
//   zigzag   CrtimeSec - previous CrtimeSec
//   varint   Sub.Alloc, Sub.Logical, Sub.Files, Sub.Dirs
//   flags    Flags, plus 0x10 when the record has large-file rows
//   varint   presence mask (9 bits), then one varint per set bit:
//              0x001 DirectAlloc      default Sub.Alloc if leaf, else 0
//              0x002 OwnAlloc         default 0
//              0x004 DirectLogical    default Sub.Logical if leaf, else 0
//              0x008 DirectFiles      default Sub.Files if leaf, else 0
//              0x010 ExclHere         default 0
//              0x020 DirectExclusive  default DirectAlloc - OwnAlloc
//              0x040 SubNaive - Sub.Alloc
//              0x080 SubNaive - SubExclusive
//              0x100 OtherFiles.Naive - OtherFiles.Alloc
//   when 0x10 is in the stored flags: varint row count (>= 1), then per row
//     varint name length, name bytes, varint Alloc, varint Logical,
//     varint Naive - Alloc, varint Naive - Exclusive, flags Flags.
// The previous FileID and CrtimeSec are those of the record before in the
// same block of 128; the first record of a block takes them against 0.
#pragma once

#include <cstdint>
#include <string>

#include "bvx/types.h"
#include "errors/error.h"

namespace brevane::bvx {

// Presence-mask bits of the optional record values.
enum RecordMask : std::uint32_t {
  kMaskDirectAlloc = 0x001,
  kMaskOwnAlloc = 0x002,
  kMaskDirectLogical = 0x004,
  kMaskDirectFiles = 0x008,
  kMaskExclHere = 0x010,
  kMaskDirectExclusive = 0x020,
  kMaskSubNaive = 0x040,
  kMaskSubExclusive = 0x080,
  kMaskOtherNaive = 0x100,
  kMaskAll = 0x1FF,
};

// Replaces the contents of buf with the record of d. The caller has checked
// d (the writer's Add does): the naive sizes are not below the allocated or
// exclusive ones and d.OtherFiles holds the derived totals.
void EncodeRecord(std::string& buf, std::uint64_t name_id,
                  std::uint64_t prev_file_id, std::int64_t prev_crtime,
                  const Dir& d);

// The totals of the files directly in d that have no large-file row,
// derived from its direct sizes and rows; stored_bit8 is the stored
// OtherFiles.Naive - OtherFiles.Alloc (0 when absent). A subtraction below
// zero, OwnAlloc above DirectAlloc or an overflowing Naive gives
// "bvx: invalid or corrupt index".
Result<FileTotals> OtherFiles(std::uint64_t stored_bit8, const Dir& d);

}  // namespace brevane::bvx
