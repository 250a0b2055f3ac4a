/*
 * Holds values fixed for the life of the process and picks the build number out of a version line.
 * The start time and the role set are function-local statics, built once on first use even when
 * threads race.
 */
#include "cli/process.h"

namespace brevane::cli {

// Later calls return the first call's time, so a late first call would give a late start.
Time processStart() {
  static const Time start = RealNow();
  return start;
}

const std::set<std::string, std::less<>>& systemVolumeRoles() {
  static const std::set<std::string, std::less<>> roles = {
      "System", "VM", "Preboot", "Recovery", "Update"};
  return roles;
}

namespace {

// \s of the pattern: the ASCII white space of regular expressions.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsProcDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Consumes the text from the left, piece by piece: "brevane 0.1.13 (113)\n" yields "113". Only
// white space may follow the bracket.
std::optional<std::string> matchVersionPattern(std::string_view text) {
  constexpr std::string_view kPrefix = "brevane ";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  // \S+ stops at the first white space, which must begin " (".
  std::size_t word = 0;
  while (word < text.size() && !IsSpace(text[word])) ++word;
  if (word == 0) return std::nullopt;
  text.remove_prefix(word);
  if (!text.starts_with(" (")) return std::nullopt;
  text.remove_prefix(2);
  std::size_t digits = 0;
  while (digits < text.size() && IsProcDigit(text[digits])) ++digits;
  // The length test comes first, so text[digits] is not read past the end when ')' is absent.
  if (digits == 0 || digits >= text.size() || text[digits] != ')') {
    return std::nullopt;
  }
  std::string build(text.substr(0, digits));
  text.remove_prefix(digits + 1);
  for (char c : text) {
    if (!IsSpace(c)) return std::nullopt;
  }
  return build;
}

}  // namespace brevane::cli
