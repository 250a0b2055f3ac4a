// UTF-8 decoding as the rest of the command line needs it: one code point
// at a time, with every byte that does not start a valid sequence reported
// on its own so callers can show or replace exactly that byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brevane::cli {

struct Rune {
  char32_t value = 0;     // U+FFFD when !valid
  std::size_t width = 0;  // bytes consumed; 1 for an invalid byte
  bool valid = false;
};

// Decodes the code point at the start of s (s must not be empty). Overlong
// forms, surrogates and values above U+10FFFF are invalid.
Rune DecodeRune(std::string_view s);

// True when the whole text is valid UTF-8.
bool ValidUTF8(std::string_view s);

// Appends the UTF-8 encoding of a valid code point.
void AppendRune(std::string& out, char32_t r);

}  // namespace brevane::cli
