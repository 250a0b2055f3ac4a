/*
 * Shortens and wraps report text, measuring it in characters by looking only at which bytes are
 * UTF-8 continuation bytes. fitColumns cuts the middle out of one field at offsets found by
 * Starts, while wrapItems breaks a list between items and leaves the items whole. The functions
 * share no state.
 */
#include "status/text_fit.h"

#include <vector>

namespace brevane::status {
namespace {

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte offset where each character starts: a lead byte and the
// continuation bytes after it (at most three) form one character.
std::vector<std::size_t> Starts(std::string_view text) {
  std::vector<std::size_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    out.push_back(i);
    std::size_t n = 1;
    // The last test looks at the first byte: a stray continuation byte stands alone instead of
    // taking the next ones with it.
    while (n < 4 && i + n < text.size() &&
           Continuation(static_cast<unsigned char>(text[i + n])) &&
           !Continuation(static_cast<unsigned char>(text[i]))) {
      ++n;
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string homeTilde(std::string path, std::string_view home) {
  if (home.empty()) return path;
  if (path == home) return "~";
  // The slash test keeps home "/u/a" from matching "/u/ab".
  if (path.size() > home.size() && path.starts_with(home) &&
      path[home.size()] == '/') {
    return "~" + path.substr(home.size());
  }
  return path;
}

std::string fitColumns(std::string_view text, std::size_t max) {
  // Characters never outnumber bytes, so most short fields skip the scan.
  if (text.size() <= max) return std::string(text);
  const std::vector<std::size_t> starts = Starts(text);
  if (starts.size() <= max) return std::string(text);
  if (max == 0) return {};
  const std::size_t keep = max - 1;  // one column for the ellipsis
  // The head gets the odd character: max 100 keeps 99, as 50 and 49.
  const std::size_t head = (keep + 1) / 2;
  const std::size_t tail = keep - head;
  std::string out(text.substr(0, starts[head]));
  out += "\u2026";
  if (tail > 0) out += text.substr(starts[starts.size() - tail]);
  return out;
}

}  // namespace brevane::status

namespace brevane::status {

static std::size_t Columns(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string wrapItems(std::string_view prefix,
                      const std::vector<std::string>& items, std::size_t max) {
  const std::size_t indent = Columns(prefix);
  std::string out(prefix);
  std::size_t width = indent;
  bool first_on_line = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    const bool last = i + 1 == items.size();
    const std::size_t need = Columns(item) + (last ? 0 : 1);
    // The 1 is the joining space. At width 100 with max 120, an 18-character item and its comma
    // just fit. An item first on its line is never moved, which avoids blank lines.
    if (!first_on_line && width + 1 + need > max) {
      out += "\n" + std::string(indent, ' ');
      width = indent;
      first_on_line = true;
    }
    if (!first_on_line) {
      out += ' ';
      ++width;
    }
    out += item;
    if (!last) out += ',';
    width += need;
    first_on_line = false;
  }
  return out + "\n";
}

}  // namespace brevane::status
