// Byte counts as people read them ("1.5 KiB") and as they type them
// ("1.5 MiB", "2GiB", "100").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::cli {

// "%d B" below 1024, else one decimal and a binary unit: 1536 -> "1.5 KiB".
// The unit comes from whole-number shifts, so 1048575 is "1024.0 KiB".
std::string human(std::uint64_t bytes);

// human() of the magnitude, after the minus sign U+2212 when negative.
// (Named for what it prints: `signed` itself is a C++ keyword.)
std::string signedHuman(std::int64_t bytes);

// A size argument: white space trimmed, an optional case-sensitive suffix
// TiB, GiB, MiB, KiB or B, a non-negative decimal number. Fails with
// "bad size %q" quoting the number part.
Result<std::uint64_t> parseSize(std::string_view text);

}  // namespace brevane::cli
