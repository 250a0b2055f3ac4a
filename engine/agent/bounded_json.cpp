/*
 * Parses JSON with a limit on nesting and turns both excess depth and the library's exceptions
 * into an error result.
 */
#include "agent/bounded_json.h"

#include <string>

namespace brevane::agent {
namespace {

struct TooDeep {};

}  // namespace

Result<nlohmann::json> ParseBoundedJSON(std::string_view text, int max_depth) {
  using nlohmann::json;
  try {
    return json::parse(text,
                       [max_depth](int depth, json::parse_event_t, json&) {
                         // Throwing ends the parse at once; returning false would only discard the
                         // value and read on.
                         if (depth > max_depth) throw TooDeep{};
                         return true;
                       });
  } catch (const TooDeep&) {
    return Fail("nested deeper than " + std::to_string(max_depth) + " levels");
  } catch (const json::exception& e) {
    // Library messages start with a bracketed tag, which is cut together with the space after it.
    std::string_view what = e.what();
    if (what.starts_with('[')) {
      if (auto close = what.find("] "); close != std::string_view::npos) {
        what.remove_prefix(close + 2);
      }
    }
    return Fail(std::string(what));
  }
}

}  // namespace brevane::agent
