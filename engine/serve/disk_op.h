// The whole-drive disk view: one tree whose top node is the container of
// the Data volume and whose rows sum to its capacity. The indexed roots
// (grouped under the folders that hold them), the system volumes, the
// container's other volumes, the store's own files, the space no index
// explains and the free space. Given a stop's time it shows each root's
// past tree and the free space recorded nearest to it. It never scans.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent/volume_cache.h"
#include "cli/time.h"
#include "covering/indexes.h"
#include "errors/error.h"
#include "ledger/diskutil.h"
#include "serve/request.h"
#include "serve/server.h"

namespace brevane::serve {

// The reply of the serve op "disk" (without id and ok).
Result<nlohmann::json> diskView(serve::Server& s, const serve::Request& req);

// The name the drive goes by: the container's system volume, else the data
// volume's without " - Data", else the label (or mount point) of the file
// system that holds the home folder.
std::string volumeName(const std::optional<ledger::Container>& container,
                       const std::string& data_uuid);

// The configured roots that no stored root covers, as {path, label} with
// the home folder shown as "~".
nlohmann::json neverScanned(const covering::Indexes& indexes,
                            const std::string& store_dir,
                            const std::string& home);

// What the unaccounted space may hold: local snapshots, the carried
// folders and the well-known locations no index covers.
nlohmann::json unaccountedIncludes(const covering::Indexes& indexes,
                                   cli::Time now,
                                   const agent::VolumeCache& cache);

}  // namespace brevane::serve
