// The app executable's own options: the names it accepts and the options
// that need values, with the two checks its entry point runs before
// anything else (an unknown option, then a missing value; both exit 2).
// What each option does belongs to the code that reads it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevane::kit::CommandLineArguments {

// Every accepted option name ("--after", ...).
const std::set<std::string, std::less<>>& known();
// The options that must be followed by values, as (flag, count), in the
// order they are checked.
const std::vector<std::pair<std::string_view, int>>& required();

// The first argument after the program path that begins with "--" and is
// not known. Values and single-dash options are never reported.
std::optional<std::string> unknown(const std::vector<std::string>& args);
// "history-frames: FAIL, --history-frames needs 2 arguments" for the first
// entry of `required` whose first occurrence lacks its values (too few
// follow, or one of them begins with "--"); "root: FAIL, --root needs an
// argument, not an empty one" when one of them, or the folder after
// "--root", is empty.
std::optional<std::string> missing(const std::vector<std::string>& args);

// Whether the option is among the arguments.
bool has(const std::vector<std::string>& args, std::string_view option);
// The argument right after the option's first occurrence; none when the
// option is absent or stands last. Later occurrences are ignored.
std::optional<std::string> value(const std::vector<std::string>& args,
                                 std::string_view option);

}  // namespace brevane::kit::CommandLineArguments
