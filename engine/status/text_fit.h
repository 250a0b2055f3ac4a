// Keeping report text lines readable. A path can be any length, and a
// status line holding one would wrap across the terminal many times over;
// the texts shorten such a field in the middle (both ends of a path say the
// most) and never split a character encoded in several bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::status {

// The widest field of a report line, in characters.
inline constexpr std::size_t kFieldColumns = 100;
// The widest line that wrapItems writes.
inline constexpr std::size_t kLineColumns = 120;

// The text when it holds at most max characters (code points); else its
// first and last characters around "…", max characters in all. Bytes that
// are not valid UTF-8 count as one character each and are never split
// from the sequence they start.
std::string fitColumns(std::string_view text, std::size_t max = kFieldColumns);

// The path with its home part shown as "~" (the home folder itself, or a
// path below it); unchanged without a home.
std::string homeTilde(std::string path, std::string_view home);

}  // namespace brevane::status

namespace brevane::status {

// The items after the prefix, joined by ", " on as many lines as it takes
// to keep each line within max characters (an item longer than a line
// gets a line of its own); continuation lines are indented to the first
// item. Every line ends with a newline.
std::string wrapItems(std::string_view prefix,
                      const std::vector<std::string>& items,
                      std::size_t max = kLineColumns);

}  // namespace brevane::status
