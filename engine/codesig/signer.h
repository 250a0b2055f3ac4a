// Who signed an executable, read straight from the file without running any
// tool. Only Mach-O files carry an embedded signature:
//
//   universal file  big-endian magic 0xCAFEBABE, slice count, then per slice
//                   CPU type, subtype, offset, size, alignment (20 bytes);
//                   only the first slice is read
//   Mach-O header   magic 0xFEEDFACE (32-bit, 28 bytes) or 0xFEEDFACF
//                   (64-bit, 32 bytes) in the file's byte order, CPU type,
//                   subtype, file type, number of load commands, their total
//                   size, flags (and a reserved word)
//   load commands   each begins with its number and its size; number 29
//                   (code signature, 16 bytes) holds the signature blob's
//                   offset (bytes 8..11) and size (12..15) in the slice
//
// Nothing is trusted: sizes, counts and offsets are checked against the
// file's length before anything is read or allocated, and only the header,
// the load commands and the signature are read. The executables this
// system builds for itself are ELF files, which are never signed.
#pragma once

#include <string>

#include "codesig/signature.h"
#include "errors/error.h"

namespace brevane::codesig {

// "not signed": the file is an executable without an embedded signature (a
// Mach-O file without a signature command, or an ELF file). Recognised by
// identity.
const Error& ErrNotSigned();

// Signatures larger than this are refused unread: 16 MiB.
inline constexpr std::uint64_t kMaxSignatureBytes = 16u << 20;
// Load commands larger than this are refused unread.
inline constexpr std::uint64_t kMaxLoadCommandBytes = 16u << 20;

// The signer of the executable at path.
Result<Signer> ReadSigner(const std::string& path);

}  // namespace brevane::codesig
