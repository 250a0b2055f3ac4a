/*
 * Turns the bytes of a summary file back into a Summary or rejects the file as a whole. Read loads
 * the file up to a size limit and hands it to Decode, which checks magic, CRC and version before
 * it follows a length. From there pos moves through root, count and records and must end exactly
 * at the CRC.
 */
#include "growth/summary_reader.h"

#include <zlib.h>

#include <cstring>

#include "files/temp_file.h"
#include "growth/summary_writer.h"

namespace brevane::growth {

namespace {

std::uint16_t U16(const char* p) {
  // Plain char may be signed, and a byte such as 0xff would then widen to a negative number.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t U32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}
std::uint64_t U64(const char* p) {
  return U32(p) | (std::uint64_t{U32(p + 4)} << 32);
}

std::unexpected<Error> Invalid() { return Fail(ErrInvalidSummary()); }

}  // namespace

const Error& ErrInvalidSummary() {
  static const Error kErr = Error::Sentinel("growth: invalid summary");
  return kErr;
}

Result<Summary> Decode(std::string_view b) {
  const std::size_t size = b.size();
  if (size < kFileFixed) return Invalid();
  if (std::memcmp(b.data(), kMagic, sizeof kMagic) != 0) return Invalid();
  const std::size_t body = size - 4;  // the CRC's offset
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(b.data()), body));
  if (crc != U32(b.data() + body)) return Invalid();
  const std::uint32_t version = U32(b.data() + 4);
  if (version != 1 && version != 2) return Invalid();
  const std::uint64_t root_len = U32(b.data() + 32);
  // Keeps pos at or below body, so the unsigned subtractions that follow cannot wrap.
  if (root_len > size - kFileFixed) return Invalid();
  std::size_t pos = kHeaderFixed + root_len;
  if (body - pos < 4) return Invalid();
  const std::uint64_t count = U32(b.data() + pos);
  pos += 4;
  // Bounds the reserve below by the file's real size. The 32-bit count is held in 64 bits, so the
  // product cannot overflow.
  if (count * kRecordFixedV1 > body - pos) return Invalid();

  Summary s;
  s.Created = Time(
      std::chrono::nanoseconds(static_cast<std::int64_t>(U64(b.data() + 8))));
  std::memcpy(s.Volume.data(), b.data() + 16, s.Volume.size());
  s.Root.assign(b.data() + kHeaderFixed, root_len);
  s.Records.reserve(count);
  const std::size_t fixed = kRecordFixedV1 + (version == 2 ? 1 : 0);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Still needed after the count check, since names use up bytes too; the name length must be
    // there before it is read.
    if (body - pos < kRecordFixedV1) return Invalid();
    const char* p = b.data() + pos;
    const std::size_t name_len = U16(p + 32);
    if (body - pos < fixed + name_len) return Invalid();
    Record r;
    r.FileID = U64(p);
    r.CrtimeSec = static_cast<std::int64_t>(U64(p + 8));
    r.Alloc = U64(p + 16);
    r.Parent = U64(p + 24);
    r.Name.assign(p + kRecordFixedV1, name_len);
    // Version 2 puts one more byte after the name, of which only bit 0 has a meaning here.
    if (version == 2) r.Unsure = (p[kRecordFixedV1 + name_len] & 1) != 0;
    s.Records.push_back(std::move(r));
    pos += fixed + name_len;
  }
  if (pos != body) return Invalid();
  return s;
}

Result<Summary> Read(const std::string& path) {
  auto bytes = files::ReadFile(path, kMaxSummaryBytes);
  if (!bytes) return std::unexpected(bytes.error());
  return Decode(*bytes);
}

}  // namespace brevane::growth
