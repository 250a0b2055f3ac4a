/*
 * Decodes and encodes UTF-8 one code point at a time. Validation repeats the decoder, moving on by
 * the width it reports, until the text is used up or a sequence is invalid.
 */
#include "cli/utf8.h"

namespace brevane::cli {

Rune DecodeRune(std::string_view s) {
  const auto b = [&](std::size_t i) {
    return static_cast<unsigned char>(s[i]);
  };
  const Rune bad{0xFFFD, 1, false};
  const unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1, true};
  std::size_t n;
  char32_t value;
  char32_t min;
  // Lead bytes C0 and C1 could only begin overlong forms, and those above F4 only values past
  // U+10FFFF.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    n = 2, value = c0 & 0x1F, min = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    n = 3, value = c0 & 0x0F, min = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    n = 4, value = c0 & 0x07, min = 0x10000;
  } else {
    return bad;
  }
  if (s.size() < n) return bad;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return bad;
    value = (value << 6) | (b(i) & 0x3F);
  }
  // Catches overlong forms the lead byte doesn't reveal: E0 80 80 decodes to 0, below the 0x800
  // that three bytes are for.
  if (value < min || value > 0x10FFFF) return bad;
  if (value >= 0xD800 && value <= 0xDFFF) return bad;
  return {value, n, true};
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    Rune r = DecodeRune(s);
    if (!r.valid) return false;
    s.remove_prefix(r.width);
  }
  return true;
}

void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3, then the low six bits 0x29.
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

}  // namespace brevane::cli
