/*
 * Builds a double-quoted text by decoding one sequence at a time. Invalid bytes are escaped from
 * the raw input, while valid code points go through a helper that keeps, names or numbers them.
 */
#include "cli/quote.h"

#include <fmt/format.h>

#include "cli/printable.h"
#include "cli/utf8.h"

namespace brevane::cli {
namespace {

void AppendEscaped(std::string& out, char32_t r) {
  // Both characters are printable, so they must be caught before the IsPrint test lets them
  // through bare.
  if (r == '"' || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < 0x20 || r == 0x7F) {
    fmt::format_to(std::back_inserter(out), "\\x{:02x}",
                   static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}",
                   static_cast<unsigned>(r));
  } else {
    fmt::format_to(std::back_inserter(out), "\\U{:08x}",
                   static_cast<unsigned>(r));
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    Rune r = DecodeRune(text);
    if (!r.valid) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}",
                     static_cast<unsigned char>(text[0]));
    } else {
      AppendEscaped(out, r.value);
    }
    // The loop ends only because each step removes something, so it relies on a width of at least
    // 1 for invalid input too.
    text.remove_prefix(r.width);
  }
  out += '"';
  return out;
}

}  // namespace brevane::cli
