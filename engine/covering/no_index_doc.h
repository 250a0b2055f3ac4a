// The no-index answer of the read commands: the document (or the one text
// line) they print when no saved index covers what was asked, before they
// exit with status 3.
#pragma once

#include <nlohmann/json.hpp>

#include "errors/error.h"

namespace brevane::covering {

// For an exit-3 error (no index covers doc["path"]): sets index null, hint
// and error, prints the document (JSON) or "<path>: no index (<hint>)", and
// returns the error. Any other error is returned unchanged, printing
// nothing.
Error noIndexDoc(nlohmann::json& doc, bool json, Error err);

// The same for a store with no index at all, asked about every root: path
// "~", hint "run: brevane scan ~"; returns the exit-3 error.
Error noIndexesDoc(nlohmann::json& doc, bool json);

}  // namespace brevane::covering
