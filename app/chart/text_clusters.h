// Where the user-perceived characters of a UTF-8 text begin, so that a
// shortened name never cuts an accent from its letter, a flag in half or
// a joined emoji apart. A close approximation of the Unicode rules: a
// character takes the combining marks, variation selectors, skin-tone
// modifiers and zero-width-joined characters that follow it, and regional
// indicators pair up. Ill-formed bytes count one character each.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace brevane::kit {

// The byte offset at which each character begins, then the text's size.
std::vector<std::size_t> clusterBounds(std::string_view text);
// The text's length in UTF-16 code units.
std::size_t utf16Length(std::string_view text);

}  // namespace brevane::kit
