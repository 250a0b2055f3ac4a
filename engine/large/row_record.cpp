/*
 * Packs a row record into its fixed byte layout and unpacks it again. Encoding and decoding must
 * use the same offsets, and both expect a buffer of at least kRowRecordSize bytes, which they
 * don't check.
 */
#include "large/row_record.h"

#include "bvx/format.h"

namespace brevane::large {

void EncodeRowRecord(const RowRecord& rec, std::uint8_t* out) {
  // Highest byte first: node 1 is 00 00 00 01 and node 256 is 00 00 01 00, so a bytewise
  // comparison puts 1 first. Little-endian bytes would reverse them.
  out[0] = static_cast<std::uint8_t>(rec.Node >> 24);
  out[1] = static_cast<std::uint8_t>(rec.Node >> 16);
  out[2] = static_cast<std::uint8_t>(rec.Node >> 8);
  out[3] = static_cast<std::uint8_t>(rec.Node);
  bvx::StoreU32(out + 4, rec.NameLen);
  bvx::StoreU64(out + 8, rec.NameOffset);
  bvx::StoreU64(out + 16, rec.Alloc);
  bvx::StoreU64(out + 24, rec.Logical);
  bvx::StoreU64(out + 32, rec.Naive);
  bvx::StoreU64(out + 40, rec.Exclusive);
  bvx::StoreU64(out + 48, rec.Flags);
}

std::uint32_t RecordNode(const std::uint8_t* in) {
  // Widening first keeps the shifts unsigned; a bare byte would be promoted to signed int.
  return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
         (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
}

RowRecord DecodeRowRecord(const std::uint8_t* in) {
  RowRecord rec;
  rec.Node = RecordNode(in);
  rec.NameLen = bvx::LoadU32(in + 4);
  rec.NameOffset = bvx::LoadU64(in + 8);
  rec.Alloc = bvx::LoadU64(in + 16);
  rec.Logical = bvx::LoadU64(in + 24);
  rec.Naive = bvx::LoadU64(in + 32);
  rec.Exclusive = bvx::LoadU64(in + 40);
  rec.Flags = bvx::LoadU64(in + 48);
  return rec;
}

}  // namespace brevane::large
