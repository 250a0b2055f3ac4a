#include "codesig/signature.h"

#include <algorithm>
#include <optional>

namespace brevane::codesig {
namespace {

// The zero-terminated text at offset, when a zero byte ends it inside b.
std::optional<std::string> TextAt(Bytes b, std::uint64_t offset) {
  if (offset == 0 || offset >= b.size()) return std::nullopt;
  auto begin = b.begin() + static_cast<std::ptrdiff_t>(offset);
  auto end = std::find(begin, b.end(), std::uint8_t{0});
  if (end == b.end()) return std::nullopt;
  return std::string(begin, end);
}

}  // namespace

Result<Signer> ParseSignature(Bytes blob) {
  if (blob.size() < 12 || LoadBE32(blob, 0) != kSuperBlobMagic) {
    return Fail("no code signature blob");
  }
  const std::uint64_t count = LoadBE32(blob, 8);
  // Each entry needs its 8 bytes inside the blob, so the loop ends after at
  // most size / 8 rounds whatever the count says.
  for (std::uint64_t i = 0; i < count; ++i) {
    if (blob.size() < 8 * i + 20) break;
    const std::size_t entry = 12 + 8 * i;
    if (LoadBE32(blob, entry) != 0) continue;
    const std::uint64_t offset = LoadBE32(blob, entry + 4);
    if (blob.size() < offset + 8) break;
    return ParseCodeDirectory(blob.subspan(offset));
  }
  return Fail("no code directory");
}

Result<Signer> ParseCodeDirectory(Bytes bytes) {
  if (bytes.size() < 24 || LoadBE32(bytes, 0) != kCodeDirectoryMagic) {
    return Fail("bad code directory");
  }
  if (const std::uint32_t length = LoadBE32(bytes, 4);
      length > 23 && length <= bytes.size()) {
    bytes = bytes.first(length);
  }
  Signer signer;
  // An empty identifier names no one: treated like a missing one, so that
  // two copies without identifiers never count as the same signer.
  auto identifier = TextAt(bytes, LoadBE32(bytes, 20));
  if (!identifier || identifier->empty()) {
    return Fail("code directory without an identifier");
  }
  signer.Identifier = std::move(*identifier);
  const std::uint32_t version = LoadBE32(bytes, 8);
  const std::uint32_t flags = LoadBE32(bytes, 12);
  if (version >= kTeamIDVersion && bytes.size() >= 52 &&
      (flags & kAdHocFlag) == 0) {
    signer.Team = TextAt(bytes, LoadBE32(bytes, 48)).value_or("");
  }
  return signer;
}

}  // namespace brevane::codesig
