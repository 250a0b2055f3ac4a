// The app's one way to read a JSON file (settings, the update state, the
// forecast fixture). Any of them may be damaged or planted, so the size is
// bounded before anything is read and the nesting before the library
// builds anything: a file past either limit reads as damaged, with a
// reason, instead of costing the memory or the stack of every launch.
// Text that is not a file (the update feed, a value kept in the settings)
// goes through cli::ParseJSON, the same bounded parser.
#pragma once

#include <cstdint>
#include <string>

#include "app/records/decode.h"
#include "cli/json_parse.h"
#include "errors/error.h"

namespace brevane::kit {

// Every file the app reads is a few kilobytes; one of 16 MiB is not ours.
inline constexpr std::uint64_t kMaxJSONFileBytes = 16u << 20;

// The file's JSON value. A missing file is an error whose sys_errno() is
// ENOENT; a file too large, unreadable, not JSON or nested deeper than
// cli::kMaxJSONDepth is an error that says which and why.
Result<Json> ReadJSONFile(const std::string& path,
                          std::uint64_t max_bytes = kMaxJSONFileBytes);

}  // namespace brevane::kit
