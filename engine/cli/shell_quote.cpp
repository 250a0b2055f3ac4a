/*
 * Picks the lightest shell form that still carries the text exactly. Words made of harmless bytes
 * stay bare, printable text goes in single quotes, and the rest takes the $'...' form. The tests
 * run in that order, so the less portable form is used only when a raw character would be
 * unreadable.
 */
#include "cli/shell_quote.h"

#include <fmt/format.h>

#include "cli/printable.h"
#include "cli/utf8.h"

namespace brevane::cli {
namespace {

// Characters the shell may expand or split on, such as '~', '$', '*' and blanks, are left out and
// so force quoting.
bool SafeByte(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
      (c >= '0' && c <= '9')) {
    return true;
  }
  return std::string_view("_@%+=:,./-").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// Printable UTF-8 throughout: single quotes keep it readable and exact.
bool Printable(std::string_view text) {
  while (!text.empty()) {
    Rune r = DecodeRune(text);
    if (!r.valid || !IsPrint(r.value)) return false;
    text.remove_prefix(r.width);
  }
  return true;
}

// Escapes have a fixed width of two, four or eight hex digits, the most the shell reads for each,
// so a digit that follows in the text is not drawn into the escape.
std::string AnsiC(std::string_view text) {
  std::string out = "$'";
  while (!text.empty()) {
    Rune r = DecodeRune(text);
    const auto byte = static_cast<unsigned char>(text[0]);
    if (!r.valid) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
    } else if (r.value == '\\' || r.value == '\'') {
      out += '\\';
      out += static_cast<char>(r.value);
    } else if (r.value == '\n') {
      out += "\\n";
    } else if (r.value == '\t') {
      out += "\\t";
    } else if (r.value == '\r') {
      out += "\\r";
    } else if (IsPrint(r.value)) {
      out.append(text.substr(0, r.width));
    } else if (r.value < 0x80) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}",
                     static_cast<unsigned>(r.value));
    } else if (r.value < 0x10000) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}",
                     static_cast<unsigned>(r.value));
    } else {
      fmt::format_to(std::back_inserter(out), "\\U{:08x}",
                     static_cast<unsigned>(r.value));
    }
    text.remove_prefix(r.width);
  }
  out += '\'';
  return out;
}

}  // namespace

std::string ShellQuote(std::string_view text) {
  // An empty word must become '' or it would vanish from the command line.
  bool safe = !text.empty();
  for (char c : text) safe = safe && SafeByte(static_cast<unsigned char>(c));
  if (safe) return std::string(text);
  if (!Printable(text)) return AnsiC(text);
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // No escape works inside single quotes, so this closes them, adds an escaped quote and opens
      // them again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace brevane::cli
