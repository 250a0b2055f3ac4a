// The quick reader of reply lines. Nearly every line the engine writes is
// well formed, and the big ones are tree and disk replies: megabytes of
// node objects on one line. This reader checks the JSON grammar (strings,
// UTF-8, numbers, nesting) as it goes and builds `node` straight into
// TreeNode records with no JSON values in between; only the small rest of
// the line becomes a JSON document.
//
// It gives up, with no answer, on anything unusual: bad JSON, a line
// nesting deeper than max_depth, a node key of the wrong type, a missing
// name or alloc, a key given twice. Those lines go to ReadReply, which
// says what is wrong; for every line both read, both give the same parts.
#pragma once

#include <optional>
#include <string_view>

#include "app/client/reply_reader.h"

namespace brevane::kit {

std::optional<ReplyParts> ReadWellFormedReply(std::string_view line,
                                              int max_depth);

}  // namespace brevane::kit
