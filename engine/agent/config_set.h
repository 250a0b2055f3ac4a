// Changing one setting of config.json, as `brevane config set KEY VALUE`
// does: the value is checked first, then the file is read, the one key set
// and the file replaced, all under the settings lock, keeping every other
// key (unknown ones included).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::agent {

// The largest history budget a user may set: 2^50 bytes.
inline constexpr std::uint64_t kMaxHistoryBudget = std::uint64_t{1} << 50;

// A history budget as typed: exactly "default" (0), or a decimal number
// with an optional case-sensitive unit TiB, GiB, MiB, KiB, TB, GB, MB, KB
// or B, from 10MB to 2^50 bytes (fraction dropped). Fails with
// "history-budget: %q is not a size of at least 10MB (e.g. 500MB, 2GB), or
// default".
Result<std::uint64_t> ParseBudget(std::string_view text);

// Sets one setting, named as the command names it: scan-every,
// battery-min, auto-update, throttle or history-budget. A bad key or value
// fails before the file is touched; so does a config.json that does not
// decode. Makes the store directory (0700) when needed; the file gets mode
// 0600.
Status SetConfig(const std::string& store_dir, std::string_view key,
                 std::string_view value);

}  // namespace brevane::agent
