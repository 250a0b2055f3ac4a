// Small text helpers shared by the parsers of this package and by the
// messages of the programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brevane::cli {

// The text without leading and trailing ASCII white space.
std::string_view TrimSpace(std::string_view s);

// How much of a name a one-line message shows: a few hundred bytes, so
// that a hostile or deeply nested path cannot flood a log or a dialog.
inline constexpr std::size_t kShownNameBytes = 300;
// How long a program's one-line refusal may grow, whatever it quotes.
inline constexpr std::size_t kShownLineBytes = 2000;

// The text when it has at most max bytes; otherwise its longest start of
// whole UTF-8 sequences (stray bytes count as one) within max bytes,
// followed by "…".
std::string Shorten(std::string_view s, std::size_t max = kShownNameBytes);

// The text with prefix at the start of each of its lines: a message of
// several lines reads as that many messages.
std::string PrefixLines(std::string_view prefix, std::string_view text);

}  // namespace brevane::cli
