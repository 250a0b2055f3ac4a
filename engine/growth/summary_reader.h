// Reading growth summary files (layout in growth/summary_writer.h). The
// reader trusts nothing in the file: every length is checked against the
// bytes that are there before anything is allocated for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "growth/summary.h"

namespace brevane::growth {

// The one error of a file that is not a valid summary; recognise it with
// Error::Is.
const Error& ErrInvalidSummary();

// Checks and decodes a whole file's bytes.
Result<Summary> Decode(std::string_view bytes);

// The largest summary file read: millions of directories of 16 MiB and
// more, and a huge file in a summary's place costs no time or memory.
inline constexpr std::uint64_t kMaxSummaryBytes = 256u << 20;

// Reads and decodes the file at path. A read error (such as a missing
// file) is returned as the file system gave it; a file larger than
// kMaxSummaryBytes gives "read <path>: file too large".
Result<Summary> Read(const std::string& path);

}  // namespace brevane::growth
