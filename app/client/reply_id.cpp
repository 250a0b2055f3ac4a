/*
 * Finds the "id" of a reply line without parsing the rest, in one pass that counts nesting and
 * steps over strings whole. Only a key of the outermost object counts. An id that is given twice
 * or is no integer leaves `named` true and `id` empty, which differs from a line with no id at
 * all.
 */
#include "app/client/reply_id.h"

#include <charconv>

namespace brevane::kit {
namespace {

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipSpace(std::string_view s, std::size_t at) {
  while (at < s.size() && Space(s[at])) ++at;
  return at;
}

// The integer written at `at`, ended by white space, "," or "}".
std::optional<std::int64_t> IntegerAt(std::string_view s, std::size_t at) {
  std::size_t end = at;
  if (end < s.size() && s[end] == '-') ++end;
  const std::size_t digits = end;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  if (end == digits) return std::nullopt;
  // JSON allows no leading zeros ("05").
  if (s[digits] == '0' && end - digits > 1) return std::nullopt;
  const std::size_t after = SkipSpace(s, end);
  // "12.5" and "12e3" stop at the "." or the "e" and are refused, not cut to 12.
  if (after < s.size() && s[after] != ',' && s[after] != '}') {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(s.data() + at, s.data() + end, value);
  // Digits too large for 64 bits, such as 9223372036854775808, fail here.
  if (ec != std::errc() || ptr != s.data() + end) return std::nullopt;
  return value;
}

}  // namespace

ReplyIDText ReadReplyID(std::string_view line) {
  ReplyIDText out;
  std::optional<std::int64_t> found;
  // The key given twice, or given a value that is not an integer.
  bool unusable = false;
  int depth = 0;
  // Whether the next string at depth 1 is a key: after "{" or ",".
  bool expectKey = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      const std::size_t start = i + 1;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // Steps over the escaped character, so the quote in \" does not end the string.
        if (line[i] == '\\') ++i;
      }
      if (i >= line.size()) break;
      if (depth == 1 && expectKey) {
        expectKey = false;
        if (line.substr(start, i - start) != "id") continue;
        const std::size_t colon = SkipSpace(line, i + 1);
        if (colon >= line.size() || line[colon] != ':') continue;
        const std::size_t value = SkipSpace(line, colon + 1);
        // A null id counts as none: `named` stays as it was.
        if (line.substr(value).starts_with("null")) continue;
        if (out.named) unusable = true;
        out.named = true;
        found = IntegerAt(line, value);
        if (!found) unusable = true;
      }
      continue;
    }
    switch (c) {
      case '{':
      case '[':
        ++depth;
        // In {"a":{"id":5},"id":7} the inner key is at depth 2 and passed over; the comma back at
        // depth 1 makes the next string a key, which gives 7.
        expectKey = depth == 1 && c == '{';
        break;
      case '}':
      case ']':
        --depth;
        break;
      case ',':
        expectKey = depth == 1;
        break;
      default:
        break;
    }
  }
  if (!unusable) out.id = found;
  return out;
}

}  // namespace brevane::kit
