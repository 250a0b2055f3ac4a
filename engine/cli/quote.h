// The quoted form of a text (what messages print for %q): double quotes
// around it, backslash escapes for quotes, backslashes and C control
// characters, \xNN for other control bytes and for bytes that are not valid
// UTF-8, \uNNNN or \UNNNNNNNN for code points that do not print. Valid,
// printable UTF-8 is kept as it is, so a quoted name stays readable.
#pragma once

#include <string>
#include <string_view>

namespace brevane::cli {

std::string Quote(std::string_view text);

}  // namespace brevane::cli
