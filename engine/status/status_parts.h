// Pieces of the status document that other reports share: the Data
// volume's statfs figures (which tests fix with BREVANE_FAKE_DATA_VOLUME),
// the cached volume facts with their freshness, the retained growth
// history and the Data volume's ledger over the open indexes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/volume_cache.h"
#include "cli/time.h"
#include "covering/indexes.h"
#include "errors/error.h"
#include "ledger/diskutil.h"
#include "ledger/volume.h"

namespace brevane::status {

// The error of a malformed BREVANE_FAKE_DATA_VOLUME (exit status 2);
// recognise it with Error::Is.
const Error& ErrFakeDataVolume();

// The Data volume's statfs figures: from BREVANE_FAKE_DATA_VOLUME
// ("capacity,free,avail" in bytes, free <= capacity, avail <= free) when
// it is set and not empty, else statfs of the path.
Result<ledger::Volume> dataVolumeStatfs(const std::string& path);

// One cached fact with its freshness: its value (through value_of) while it
// was measured at most two hours ago, else value null, stale true and the
// hint to run the agent's tick.
using FactValue = nlohmann::json (*)(const nlohmann::json& value,
                                     const agent::VolumeCache& cache);
nlohmann::json factDoc(const agent::Fact& fact, FactValue value_of,
                       const agent::VolumeCache& cache, cli::Time now);

// The status document's volume object: the Data volume's statfs figures
// (left out when statfs fails) and its cached facts. A malformed
// BREVANE_FAKE_DATA_VOLUME is the only error.
Result<nlohmann::json> volumeDoc(const agent::VolumeRead& cache, cli::Time now);

// Adds history_bytes, history_budget, history_stops and history_oldest (with
// their texts and ages) for the growth summaries of the store directory;
// adds nothing when the growth store cannot be read.
void historyDoc(nlohmann::json& doc, const std::string& store_dir,
                cli::Time now);

// The Data volume's ledger over the merged roots of the open indexes.
struct LedgerModel {
  std::string DataUUID;
  std::vector<int> Counted;  // positions in indexes.Merged
  std::vector<std::string> Roots;
  std::uint64_t Attributed = 0;
  std::int64_t Inaccessible = 0;
  std::uint64_t IndexStore = 0;
  std::optional<std::uint64_t> Consumed;
  cli::Time ConsumedAt{};
  std::optional<std::int64_t> Unaccounted;
  std::optional<ledger::Container> Container;
};
// Fails only when a counted root directory cannot be read.
Result<LedgerModel> newLedgerModel(const covering::Indexes& indexes,
                                   const std::string& index_dir,
                                   const agent::VolumeCache& cache);

// The status document's ledger object.
nlohmann::json ledgerDoc(const LedgerModel& model, cli::Time now);

// The cached containers of the apfs fact (whatever its age); none when it
// has no value or does not decode.
std::vector<ledger::Container> cachedContainers(const agent::VolumeCache& c);

}  // namespace brevane::status
