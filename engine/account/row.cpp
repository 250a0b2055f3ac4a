/*
 * Turns rows and key records into fixed little-endian bytes and back, independent of the machine's
 * byte order and struct padding. encodeRow and decodeRow must use the same offsets, and their
 * callers provide kRowBytes of space.
 */
#include "account/row.h"

#include <cstring>

namespace brevane::account {
namespace {

void RowPut64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void RowPut32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  // Starts at the highest byte, so each shift moves the earlier ones up: the bytes 34 12 followed
  // by zeros give 0x1234.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint32_t RowGet32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void encodeRow(const diskRow& r, std::uint8_t* out) {
  RowPut64(out + 0, r.Key.A);
  RowPut64(out + 8, static_cast<std::uint64_t>(r.Key.B));
  RowPut64(out + 16, r.Alloc);
  RowPut64(out + 24, r.Logical);
  RowPut64(out + 32, r.Private);
  RowPut64(out + 40, r.OwnerFileID);
  RowPut64(out + 48, r.NameOff);
  RowPut32(out + 56, r.Owner);
  RowPut32(out + 60, r.LCA);
  RowPut32(out + 64, r.Refs);
  RowPut32(out + 68, r.LinkCount);
  RowPut32(out + 72, r.Next);
  RowPut32(out + 76, r.Flags);
  RowPut32(out + 80, r.NameLen);
  // Callers may pass an uninitialised buffer; the zeros keep its leftovers out of the stored row.
  RowPut32(out + 84, 0);
}

diskRow decodeRow(const std::uint8_t* in) {
  diskRow r;
  r.Key.A = Get64(in + 0);
  r.Key.B = static_cast<std::int64_t>(Get64(in + 8));
  r.Alloc = Get64(in + 16);
  r.Logical = Get64(in + 24);
  r.Private = Get64(in + 32);
  r.OwnerFileID = Get64(in + 40);
  r.NameOff = Get64(in + 48);
  r.Owner = RowGet32(in + 56);
  r.LCA = RowGet32(in + 60);
  r.Refs = RowGet32(in + 64);
  r.LinkCount = RowGet32(in + 68);
  r.Next = RowGet32(in + 72);
  r.Flags = RowGet32(in + 76);
  r.NameLen = RowGet32(in + 80);
  return r;
}

void keyRecord(const Key& key, std::uint8_t kind, std::uint32_t id,
               std::uint8_t* out) {
  // Little-endian keys sorted byte-wise are in a fixed order but not a numeric one: 256 (00 01)
  // comes before 1 (01 00).
  RowPut64(out, key.A);
  RowPut64(out + 8, static_cast<std::uint64_t>(key.B));
  // Gives 1 for a clone and 2 for a hard link.
  out[16] = static_cast<std::uint8_t>(3 - kind);
  out[17] = out[18] = out[19] = 0;
  RowPut32(out + 20, id);
}

std::uint32_t keyRecordID(const std::uint8_t* rec) {
  return RowGet32(rec + 20);
}

}  // namespace brevane::account
