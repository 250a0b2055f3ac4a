// Small text helpers shared by the parsers and messages.
#pragma once

#include <string>
#include <string_view>

namespace brevane::cli {

// The text without leading and trailing ASCII white space.
std::string_view TrimSpace(std::string_view s);

// The text with prefix at the start of each of its lines: a message of
// several lines reads as that many messages.
std::string PrefixLines(std::string_view prefix, std::string_view text);

}  // namespace brevane::cli
