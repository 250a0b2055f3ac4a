// Stands in for the kit's CommandLineArguments until it lands there: the
// app's option vocabulary and the options that need values. Fold into the
// kit's version when it exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevane::ui::CommandLineArguments {

// Every option the app executable knows.
bool known(std::string_view option);

// The options that need values, in the order they are checked, with how
// many values each needs.
extern const std::vector<std::pair<std::string_view, int>> required;

// The first element after element 0 that begins with "--" and is not
// known; elements without "--" are never reported.
std::optional<std::string> unknown(const std::vector<std::string>& args);

// "snapshot: FAIL, --snapshot needs an argument" for the first option of
// `required` whose first occurrence lacks a value (too few elements follow,
// or one that should be a value begins with "--").
std::optional<std::string> missing(const std::vector<std::string>& args);

}  // namespace brevane::ui::CommandLineArguments
