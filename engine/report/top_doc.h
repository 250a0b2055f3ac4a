// The entries of the top split as `top` prints them: one JSON object per
// entry and the last column of the text table.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "report/roots.h"
#include "report/top.h"

namespace brevane::report {

// path, kind ("dir", "files" or "rest"), dir (for a part: the directory it
// belongs to), index_root, files, dirs and the three sizes with their
// human forms.
nlohmann::json topEntryJSON(const TopEntry& e, std::span<const Root> roots);

// The entry's path as text, or "rest of " and the directory for a rest
// part.
std::string topLabel(const TopEntry& e);

}  // namespace brevane::report
