// The id a reply line names, read from its text alone: for lines the JSON
// reader refuses (a number out of range, bytes that are not UTF-8, nesting
// past the limit), so that the request they answer can still be told why.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevane::kit {

struct ReplyIDText {
  // The value of the top-level key "id" when it is written once, as a JSON
  // integer in range ("id":5, not "id":5.0 or "id":"5").
  std::optional<std::int64_t> id;
  // Whether the line gives "id" a value other than null: a reply, whether
  // or not its id could be read.
  bool named = false;
};
ReplyIDText ReadReplyID(std::string_view line);

}  // namespace brevane::kit
