// A request's "id" as the client wrote it. The id is echoed as the same
// JSON value, and the JSON library cannot hold every value exactly: it
// turns integers beyond 64 bits into floating point, refuses 1e400 and
// sorts the keys of objects. So the id's text is cut out of the request
// line before the library reads the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevane::serve {

struct SplitID {
  // The line with the value of every top-level "id" member replaced by
  // null, for the JSON library to decode.
  std::string rest;
  // The last "id" member's value, written compactly (no white space
  // outside strings; <, >, & and U+2028, U+2029 inside strings as \u
  // escapes, as every reply writes them); "null" when there is none.
  std::string id;
};

// Nothing when the line is not one well-formed JSON object nesting at most
// max_depth levels: the JSON library then says what is wrong with it.
std::optional<SplitID> SplitRequestID(std::string_view line, int max_depth);

}  // namespace brevane::serve
