// Byte counts and ages as the report texts write them.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace brevane::report
