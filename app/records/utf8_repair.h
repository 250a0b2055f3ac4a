// Turning file-name bytes into text for people. Names may hold any bytes;
// each ill-formed UTF-8 sequence becomes one U+FFFD, taking the longest
// prefix of a valid sequence as one fault (the Unicode "maximal subpart"
// practice), so a truncated three-byte character shows as one mark, not
// two or three.
#pragma once

#include <string>
#include <string_view>

namespace brevane::kit {

// The bytes as valid UTF-8, ill-formed sequences replaced by U+FFFD.
std::string RepairUTF8(std::string_view bytes);

}  // namespace brevane::kit
