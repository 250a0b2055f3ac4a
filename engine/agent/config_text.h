// What `brevane config get` and `config set` print. The default history
// budget depends on the store's volume and is computed by the caller.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "agent/config.h"

namespace brevane::agent {

// The budget as shown: the human size of a set budget, else
// "default (<human size of default_budget>)".
std::string BudgetText(const Config& cfg, std::uint64_t default_budget);

// The text form: one line per setting, the roots and the file's path.
std::string ConfigText(const Config& cfg, const std::string& store_dir,
                       std::uint64_t default_budget);

// The brevane.config/1 document (a table: keys print sorted).
nlohmann::json ConfigDoc(const Config& cfg, const std::string& store_dir,
                         std::uint64_t default_budget);

// The line `config set KEY ...` prints after the change, from the settings
// read back: what the value is now and when it takes effect. Empty for a
// key that is not a setting.
std::string SetConfirmation(std::string_view key, const Config& cfg,
                            std::uint64_t default_budget);

}  // namespace brevane::agent
