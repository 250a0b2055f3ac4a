// The known wumps of the status document: the scanner's pattern totals and
// the thirteen named locations with their state, and their text lines.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "agent/volume_cache.h"
#include "report/roots.h"
#include "report/wumps.h"

namespace brevane::status {

// One object per named location below the user's home folder, in order:
// name, label, path, state, reason (when not empty) and, for a location an
// index measured, its three sizes with their human texts and index_root.
// The Go cache folders come from the cached facts (any age). Never null.
nlohmann::json namedWumpsDoc(std::span<const report::Root> roots,
                             const agent::VolumeCache& cache);
// The same with the home folder given.
nlohmann::json namedWumpsDocFor(std::span<const report::Root> roots,
                                const std::string& home,
                                const agent::VolumeCache& cache);

// The patterns member: per pattern its totals and its largest folders
// (null when it has none).
nlohmann::json patternsDoc(
    const std::map<std::string, report::WumpPattern>& patterns);

// The known-wumps lines of a document that holds a known_wumps object;
// empty text for one that does not.
std::string knownWumpsText(const nlohmann::json& doc);

}  // namespace brevane::status
