// Space the newest scans did not read: the carried folders (left out or
// unreadable, with the sizes an earlier measurement found), the well-known
// locations no index covers, and the hint on giving the agent Full Disk
// Access. A remembered size stands only while no newer index read its
// folder: in particular a nested root scanned with permission replaces
// what its outer index left out.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/volume_cache.h"
#include "carry/entry.h"
#include "cli/time.h"
#include "covering/indexes.h"

namespace brevane::status {

// The carried sizes that still stand, newest measurement first: the
// carried lists beside the newest indexes (outer, then nested), then the
// last-known table's folders that an index covers but did not read (with
// the reason found now), less whatever a merged nested root measured.
std::vector<carry::Entry> carriedEntries(const covering::Indexes& indexes);
// The same with the store directory (none: the table is not read) and the
// home folder given.
std::vector<carry::Entry> carriedEntriesIn(
    const covering::Indexes& indexes,
    const std::optional<std::string>& store_dir, const std::string& home);

// Turns each named location in the state "not_indexed" or "inaccessible"
// whose exact path has a carried entry into "carried" with that entry's
// sizes, measuring time and reason (the first match in the given order).
void markCarried(nlohmann::json& named, std::span<const carry::Entry> entries,
                 cli::Time now);

// The carried list of the reports: one object per folder left out, with its
// newest measurement and the well-known locations the same scan measured
// inside it; largest first. Never null.
nlohmann::json carriedDoc(std::span<const carry::Entry> entries,
                          const nlohmann::json& named, cli::Time now);
// carriedDoc over carriedEntries and the named locations of all roots.
nlohmann::json briefCarried(const covering::Indexes& indexes, cli::Time now,
                            const agent::VolumeCache& cache);

// The path equals or lies below a listed folder (folders given as
// {"b64": ...} are passed over).
bool carriedCovers(const nlohmann::json& carried, std::string_view path);

// Labels of the named locations in the state "not_indexed" that no carried
// folder holds. Never null.
nlohmann::json notIndexedIn(const nlohmann::json& named,
                            const nlohmann::json& carried);
nlohmann::json notIndexed(const covering::Indexes& indexes,
                          const nlohmann::json& carried,
                          const agent::VolumeCache& cache);

// The Full Disk Access hint: null when the agent has access or no index
// left out one of the protected folders; else the skipped folders, the
// agent's binary, the settings pane and the one line of text.
nlohmann::json fdaHint(const covering::Indexes& indexes,
                       const std::string& home, const nlohmann::json& access);
// The same with the agent binary's path given ("" when unknown).
nlohmann::json fdaHintFor(const covering::Indexes& indexes,
                          const std::string& home, const nlohmann::json& access,
                          const std::string& agent_binary);

// The carried lines of the report texts (at most four folders); empty text
// for an empty list. Paths are shortened to "~" below a non-empty home.
std::string carriedText(const nlohmann::json& carried,
                        const nlohmann::json& access, const std::string& home);

// "3 Dec 14:02" in the local zone; a text that is not RFC 3339 unchanged.
std::string measuredOn(std::string_view rfc3339);

}  // namespace brevane::status
