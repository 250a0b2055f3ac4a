/*
 * Walks UTF-8 text one code point at a time through decode, which always advances by at least one
 * byte, so both loops end on any input. clusterBounds decides at each code point whether it
 * continues the character before it; utf16Length adds up code units.
 */
#include "app/chart/text_clusters.h"

#include <cstdint>

namespace brevane::kit {
namespace {

// One code point at text[at]: its value and byte length; an ill-formed
// byte reads as U+FFFD of length 1.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  // The leading bits give the length; a stray continuation byte matches none of them and gets 0.
  std::size_t len = b < 0x80         ? 1
                    : (b >> 5) == 6  ? 2
                    : (b >> 4) == 14 ? 3
                    : (b >> 3) == 30 ? 4
                                     : 0;
  if (len == 0 || at + len > text.size()) return {0xFFFD, 1};
  if (len == 1) return {b, 1};
  // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  char32_t c = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto x = static_cast<unsigned char>(text[at + i]);
    if ((x & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (x & 0x3F);
  }
  return {c, len};
}

bool extends(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         c == 0x200D;
}

bool regional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

}  // namespace

std::vector<std::size_t> clusterBounds(std::string_view text) {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  bool joined = false;    // the previous code point was a zero-width joiner
  bool openFlag = false;  // one regional indicator waits for its pair
  while (at < text.size()) {
    auto [c, len] = decode(text, at);
    const bool pairs = regional(c) && openFlag;
    // The first code point always opens a character, even a combining mark with no letter before
    // it.
    if (out.empty() || !(extends(c) || joined || pairs)) out.push_back(at);
    // A completed pair closes the flag, so four indicators in a row make two characters, not one.
    openFlag = regional(c) && !pairs;
    joined = c == 0x200D;
    at += len;
  }
  out.push_back(text.size());
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto [c, len] = decode(text, at);
    // Code points above U+FFFF take a surrogate pair.
    units += c > 0xFFFF ? 2 : 1;
    at += len;
  }
  return units;
}

}  // namespace brevane::kit
