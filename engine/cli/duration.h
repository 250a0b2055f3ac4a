// Durations as messages print them and as flags take them.
//
// Text form: hours, minutes and seconds with leading zero units left out
// and later ones always written ("1h0m0s", "2m30s"), seconds with the
// fraction the value has ("12.345s"); under one second the largest fitting
// unit of ms, µs or ns ("345ms", "1.5µs"); zero is "0s"; negative values
// start with "-".
//
// Parsed form: an optional sign and one or more decimal numbers, each with
// a unit ns, us, µs, ms, s, m or h ("1h30m", "1.5s", "-2m"); a bare "0" is
// zero.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::cli {

std::string FormatDuration(std::chrono::nanoseconds d);

Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

}  // namespace brevane::cli
