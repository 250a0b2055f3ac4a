// Times of the command line. A time is a std::chrono::system_clock time
// point with nanosecond resolution (`Time`, UTC-based like the system
// clock); a zone offset travels separately where a text form needs one.
//
// RFC 3339 text: "2025-03-01T12:00:00Z" for documents that want whole
// seconds in UTC, "2025-03-01T13:00:00.25+01:00" (up to nine fractional
// digits, trailing zeros dropped) for times inside records.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::cli {

using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

// The system clock now.
Time RealNow();

// RFC 3339 without fraction, in UTC with the zone letter Z.
std::string FormatRFC3339(Time t);

// RFC 3339 with the fraction the time has (none when whole seconds), in the
// zone with the given offset east of UTC ("Z" for zero).
std::string FormatRFC3339Nano(Time t, std::chrono::seconds offset = {});

// The local zone's offset east of UTC at time t (0 when unknown).
std::chrono::seconds LocalOffset(Time t);

// Reads "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm)"; digits beyond
// nanoseconds are dropped. The offset written in the text is stored in
// *offset when given.
Result<Time> ParseRFC3339(std::string_view text,
                          std::chrono::seconds* offset = nullptr);

}  // namespace brevane::cli
