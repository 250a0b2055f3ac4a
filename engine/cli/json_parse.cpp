/*
 * Reads JSON text in two steps: a flat scan refuses deep nesting, then the library parses, and its
 * exceptions come back as error values.
 */
#include "cli/json_parse.h"

#include <string>

namespace brevane::cli {
namespace {

// The library's message without its "[json.exception.parse_error.101] "
// tag, which means nothing to a user.
std::string Untagged(std::string_view what) {
  // A message without a leading tag is returned whole.
  if (what.starts_with('[')) {
    if (auto close = what.find("] "); close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
  }
  return std::string(what);
}

template <class Json>
Result<Json> Parse(std::string_view text, int max_depth) {
  // The scan uses no recursion and stops at level max_depth + 1, so even a huge nested text is
  // refused early.
  if (JSONDepth(text, max_depth) > max_depth) {
    return Fail("JSON nests deeper than " + std::to_string(max_depth) +
                " levels");
  }
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Fail(Untagged(e.what()));
  }
}

}  // namespace

int JSONDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // The byte after a backslash is skipped, so the \" in "\"[[" does not end the string and its
      // brackets stay uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        // A stray closing bracket must not push depth below zero, or later openings would be
        // undercounted.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

Result<nlohmann::json> ParseJSON(std::string_view text, int max_depth) {
  return Parse<nlohmann::json>(text, max_depth);
}

Result<nlohmann::ordered_json> ParseOrderedJSON(std::string_view text,
                                                int max_depth) {
  return Parse<nlohmann::ordered_json>(text, max_depth);
}

}  // namespace brevane::cli
