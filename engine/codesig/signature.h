// The code signature embedded in a Mach-O executable, read to learn who
// signed it: the signing identifier and the team identifier. All structures
// here are big-endian:
//
//   super blob      0  magic 0xFADE0CC0
//                   4  length
//                   8  count of index entries
//                  12  entries, 8 bytes each: slot type, offset of the blob
//                      from the super blob's start (slot 0: code directory)
//   code directory  0  magic 0xFADE0C02
//                   4  length
//                   8  version
//                  12  flags (0x2: ad hoc signature, no team)
//                  20  offset of the identifier
//                  48  offset of the team identifier (version >= 0x20200)
//
// Identifiers are zero-terminated texts at their offsets from the code
// directory's start. The bytes come from files of unknown origin: every
// offset, count and text is checked against the bytes actually given.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "errors/error.h"

namespace brevane::codesig {

struct Signer {
  std::string Identifier;
  std::string Team;  // empty for ad hoc signatures and older versions
  bool operator==(const Signer&) const = default;
};

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::uint32_t kSuperBlobMagic = 0xFADE0CC0;
inline constexpr std::uint32_t kCodeDirectoryMagic = 0xFADE0C02;
inline constexpr std::uint32_t kTeamIDVersion = 0x20200;
inline constexpr std::uint32_t kAdHocFlag = 0x2;

// The signer named by the code directory in slot 0 of a signature blob.
// Fails with "no code signature blob", "no code directory" or the code
// directory's error.
Result<Signer> ParseSignature(Bytes blob);

// The identifier and team of a code directory. Fails with "bad code
// directory" or "code directory without an identifier".
Result<Signer> ParseCodeDirectory(Bytes bytes);

// A big-endian 32-bit value at offset; the caller checks the bounds.
inline std::uint32_t LoadBE32(Bytes b, std::size_t offset) {
  return std::uint32_t{b[offset]} << 24 | std::uint32_t{b[offset + 1]} << 16 |
         std::uint32_t{b[offset + 2]} << 8 | std::uint32_t{b[offset + 3]};
}

}  // namespace brevane::codesig
