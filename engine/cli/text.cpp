/*
 * Trims, shortens and prefixes text for parsers and messages. Shortening follows decoded sequence
 * widths, so a cut does not split a character.
 */
#include "cli/text.h"

#include "cli/utf8.h"

namespace brevane::cli {

std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  std::size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

std::string Shorten(std::string_view s, std::size_t max) {
  if (s.size() <= max) return std::string(s);
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t width = DecodeRune(s.substr(end)).width;
    if (end + width > max) break;
    end += width;
  }
  // The ellipsis comes on top of max and adds three bytes. If the first sequence is already too
  // wide, it stands alone.
  return std::string(s.substr(0, end)) + "\u2026";
}

std::string PrefixLines(std::string_view prefix, std::string_view text) {
  std::string out(prefix);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // A newline at the very end starts no new line: "a\nb\n" with "> " gives "> a\n> b\n".
    if (text[i] == '\n' && i + 1 < text.size()) out += prefix;
  }
  return out;
}

}  // namespace brevane::cli
