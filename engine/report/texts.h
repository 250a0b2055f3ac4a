// Byte counts and ages as the report texts write them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevane::report {

// Units of 1024: "%d B" below 1024, else "%.1f %ciB" with the unit chosen
// from whole-number shifts (1048575 bytes read "1024.0 KiB").
std::string Human(std::uint64_t bytes);

// Units of 1000: "%d B" below 1000, else the value rounded to one decimal
// in the largest unit that keeps it below 1000 after rounding (999999
// bytes read "1 MB"); whole values print without a decimal.
std::string HumanDecimal(std::uint64_t bytes);

// How long ago something was measured: whole minutes under an hour, hours
// with one decimal under 48 (after rounding), else days with one decimal.
std::string briefAge(std::int64_t seconds);

// A signed growth size: "+" and Human(n) for n >= 0 (zero too), the minus
// sign U+2212 and Human(-n) below zero.
std::string plusH(std::int64_t bytes);

// A growth size as the growth texts write it: "≈ 0 B" for a zero
// "moved_out", "≈ " + plusH for "deleted" and "moved_out", "≥ " + plusH for
// an approximate positive figure, else plusH.
std::string deltaH(std::int64_t bytes, bool approximate, std::string_view kind);

}  // namespace brevane::report
