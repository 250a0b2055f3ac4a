/*
 * Gathers the status reply from the forecast, the store listing, the growth history, the disk
 * access probes, the scan histories and the growth per window. The listing comes before the parts
 * that need it: it yields the index objects, the distinct roots for scansDoc and the entries for
 * statusGrowth. One `now` is shared by the parts that show times, so their ages agree with each
 * other.
 */
#include "status/serve_status.h"

#include <algorithm>
#include <set>

#include "agent/access.h"
#include "agent/fda_probe.h"
#include "agent/paths.h"
#include "agent/volume_cache.h"
#include "cli/clock.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "covering/indexes.h"
#include "ledger/local_volumes.h"
#include "status/privacy.h"
#include "status/scans.h"
#include "status/status_parts.h"
#include "status/status_sources.h"
#include "store/store.h"

namespace brevane::status {
namespace {

void ServeSized(nlohmann::json& obj, const std::string& key,
                std::uint64_t bytes) {
  obj[key] = bytes;
  obj[key + "_h"] = cli::human(bytes);
}

}  // namespace

Result<nlohmann::json> serveStatus(const std::string& store_dir) {
  const cli::Time now = cli::clockNow();
  nlohmann::json r;
  // Both start as null so that the check after the forecast can tell whether it supplied them.
  // They are set as a pair or not at all.
  r["avail"] = nullptr;
  r["capacity"] = nullptr;
  if (auto forecast = statusForecast(now)) {
    r["forecast"] = std::move(forecast->doc);
    if (forecast->avail && forecast->capacity) {
      ServeSized(r, "avail", *forecast->avail);
      ServeSized(r, "capacity", *forecast->capacity);
    }
  } else {
    r["forecast"] = nullptr;
    r["forecast_error"] = forecast.error().message();
  }
  // Statfs is the fallback when the forecast failed or lacked a figure. If it fails too, both keys
  // stay null and the reply still goes out.
  if (r["avail"].is_null()) {
    if (auto fs = dataVolumeStatfs(ledger::DataVolumePath())) {
      ServeSized(r, "avail", fs->Avail);
      ServeSized(r, "capacity", fs->Capacity);
    }
  }

  const std::string index_dir = store_dir + "/index";
  auto listed = store::Store{index_dir}.List();
  if (!listed) return std::unexpected(listed.error());
  nlohmann::json indexes = nlohmann::json::array();
  std::vector<std::string> roots;
  std::set<std::string, std::less<>> seen;
  for (const store::Entry& e : *listed) {
    nlohmann::json obj;
    obj["root"] = cli::encodeName(e.Root);
    obj["path"] = e.Path;
    obj["nodes"] = e.Nodes;
    cli::withTime(obj, "created", e.Created, now);
    // Sizes are signed in the entry. Without the clamp, -1 would turn into 18446744073709551615
    // bytes.
    ServeSized(obj, "bytes",
               static_cast<std::uint64_t>(std::max<std::int64_t>(e.Size, 0)));
    ServeSized(
        obj, "shared_bytes",
        static_cast<std::uint64_t>(std::max<std::int64_t>(e.SharedSize, 0)));
    indexes.push_back(std::move(obj));
    // The listing may hold several indexes of one root, but scansDoc returns one object per root
    // given. The set keeps the first occurrence, and with it the listing's order.
    if (seen.insert(e.Root).second) roots.push_back(e.Root);
  }
  r["indexes"] = std::move(indexes);
  historyDoc(r, store_dir, now);

  auto home = agent::HomeDir();
  const agent::FdaAnswer fda =
      agent::ProbeFullDiskAccess(home ? *home : std::string());
  r["full_disk_access"] = fda.granted;
  r["full_disk_access_known"] = fda.known;
  r["agent_full_disk_access"] = agent::AccessDoc(agent::AgentAccess(), now);
  // When the indexes cannot be opened, the privacy key is missing from the reply. They stay open
  // only while privacyDoc reads them.
  if (auto opened = covering::openIndexes(index_dir)) {
    r["privacy"] = privacyDoc(*opened, store_dir, fda.granted, fda.known);
    opened->Close();
  }
  r["scans"] = scansDoc(store_dir, roots, now);

  const agent::VolumeRead cache = agent::ReadVolume(store_dir);
  const std::string uuid = agent::VolumeCache::Text(cache.cache.data_uuid);
  nlohmann::json culprits;
  for (const char* window : {"1h", "24h", "7d"}) {
    auto dur = statusBase(window);
    culprits[window] =
        statusGrowth(store_dir, *listed, uuid, window, *dur, now).doc;
  }
  r["culprits"] = std::move(culprits);
  return r;
}

}  // namespace brevane::status
