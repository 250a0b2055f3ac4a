// Reading a reply line in one pass. A tree or disk reply is almost all
// `node`: up to 20,000 nested node objects, megabytes on one line. Building
// the whole JSON document first and then the records from it cost several
// times the parse itself, so the reader builds `node` straight into
// TreeNode records from the parser's events (the same keys, strict and
// lenient, as Decode(Json, TreeNode&)) and a JSON document only of the
// rest of the line, which is then decoded as usual.
#pragma once

#include <optional>
#include <string_view>

#include "app/records/decode.h"
#include "app/records/tree_node.h"
#include "errors/error.h"

namespace brevane::kit {

struct ReplyParts {
  Json rest;  // the line's object without its top-level "node"
  std::optional<TreeNode> node;
};

// Parses one line. Errors: the JSON reader's message, "expected an object",
// or the first strict key of `node` that failed ("node: alloc: ...").
Result<ReplyParts> ReadReply(std::string_view line);

}  // namespace brevane::kit
