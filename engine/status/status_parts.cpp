/*
 * Turns measured and cached volume data into pieces of the status document. factDoc judges the age
 * of a cached fact and calls one of the value functions only for a fresh one; volumeDoc combines
 * such facts with live statfs figures. newLedgerModel sums up the indexed roots against the cached
 * usage of the Data volume, and ledgerDoc then renders that model. Cached JSON is read leniently
 * throughout: a missing or mistyped field becomes zero, empty or null instead of an error.
 */
#include "status/status_parts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "cli/json.h"
#include "cli/json_parse.h"
#include "cli/sizes.h"
#include "covering/data_roots.h"
#include "growth/store.h"
#include "ledger/fake_volume.h"
#include "ledger/local_volumes.h"

namespace brevane::status {
namespace {

using std::chrono::seconds;

// The limit is inclusive: a fact exactly two hours old is still fresh, one a moment older is
// stale.
constexpr seconds kFactFresh{2 * 60 * 60};
constexpr const char* kTickHint = "run: brevane agent tick";

void Sized(nlohmann::json& obj, const std::string& key, std::uint64_t bytes) {
  obj[key] = bytes;
  obj[key + "_h"] = cli::human(bytes);
}

// Returns a pointer into `obj`, valid only while that object lives unchanged. Null stands for both
// a missing key and a value that is no object, and U64 and Str accept it, so lookups can be nested
// without checks.
const nlohmann::json* Field(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Negative numbers, fractions and strings all count as 0. The JSON parser stores non-negative
// integers as unsigned, so parsed sizes pass the test.
std::uint64_t U64(const nlohmann::json* v) {
  return v != nullptr && v->is_number_unsigned() ? v->get<std::uint64_t>() : 0;
}

std::string Str(const nlohmann::json* v) {
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// The value functions of the fact objects.
nlohmann::json CapacityInUse(const nlohmann::json&,
                             const agent::VolumeCache& cache) {
  // The fact's own value is ignored, since the containers have to be matched with the volume UUID,
  // which is another entry of the cache. Null means that the UUID is unknown or in no cached
  // container.
  const std::string uuid = agent::VolumeCache::Text(cache.data_uuid);
  if (uuid.empty()) return nullptr;
  for (const ledger::Container& c : cachedContainers(cache)) {
    for (const ledger::APFSVolume& v : c.Volumes) {
      if (v.UUID == uuid) return v.CapacityInUse;
    }
  }
  return nullptr;
}

nlohmann::json OtherVolumes(const nlohmann::json&,
                            const agent::VolumeCache& cache) {
  // Unlike CapacityInUse, this gives an empty list when nothing matches.
  nlohmann::json out = nlohmann::json::array();
  const std::string uuid = agent::VolumeCache::Text(cache.data_uuid);
  if (uuid.empty()) return out;
  for (const ledger::Container& c : cachedContainers(cache)) {
    // Volumes of one APFS container share its free space, so only neighbours in the Data volume's
    // own container matter; other containers are skipped whole.
    const bool holds = std::ranges::any_of(
        c.Volumes, [&](const ledger::APFSVolume& v) { return v.UUID == uuid; });
    if (!holds) continue;
    for (const ledger::APFSVolume& v : c.Volumes) {
      if (v.UUID == uuid) continue;
      nlohmann::json obj;
      obj["name"] = v.Name;
      obj["roles"] = v.Roles;
      Sized(obj, "capacity_in_use", v.CapacityInUse);
      out.push_back(std::move(obj));
    }
  }
  return out;
}

nlohmann::json SnapshotCount(const nlohmann::json& value,
                             const agent::VolumeCache&) {
  const nlohmann::json* count = Field(value, "count");
  return count != nullptr && count->is_number_integer() ? *count
                                                        : nlohmann::json();
}

nlohmann::json Bytes(const nlohmann::json& value, const agent::VolumeCache&) {
  return value.is_number_unsigned() ? value : nlohmann::json();
}

}  // namespace

const Error& ErrFakeDataVolume() {
  static const Error err =
      Error::Exit(2, Error::Sentinel("BREVANE_FAKE_DATA_VOLUME must be "
                                     "\"capacity,free,avail\" in bytes"));
  return err;
}

// A malformed fake value is an error and does not fall back to the real disk, which would let a
// test pass or fail on the machine's own figures. An empty variable counts as unset.
Result<ledger::Volume> dataVolumeStatfs(const std::string& path) {
  const char* fake = std::getenv(ledger::kFakeDataVolumeVar);
  if (fake != nullptr && *fake != '\0') {
    auto v = ledger::ParseFakeVolume(fake);
    if (!v) return std::unexpected(ErrFakeDataVolume());
    return *v;
  }
  return ledger::Statfs(path);
}

// Elements that are not objects are skipped, while an object with missing fields is kept with
// zeros and empty strings. Callers must therefore not take an empty UUID for a match.
std::vector<ledger::Container> cachedContainers(const agent::VolumeCache& c) {
  std::vector<ledger::Container> out;
  if (!c.apfs.Value.is_array()) return out;
  for (const nlohmann::json& jc : c.apfs.Value) {
    if (!jc.is_object()) continue;
    ledger::Container con;
    con.UUID = Str(Field(jc, "UUID"));
    con.Capacity = U64(Field(jc, "Capacity"));
    con.Free = U64(Field(jc, "Free"));
    if (const nlohmann::json* vols = Field(jc, "Volumes");
        vols != nullptr && vols->is_array()) {
      for (const nlohmann::json& jv : *vols) {
        if (!jv.is_object()) continue;
        ledger::APFSVolume v;
        v.UUID = Str(Field(jv, "UUID"));
        v.Name = Str(Field(jv, "Name"));
        if (const nlohmann::json* roles = Field(jv, "Roles");
            roles != nullptr && roles->is_array()) {
          for (const nlohmann::json& r : *roles) {
            if (r.is_string()) v.Roles.push_back(r.get<std::string>());
          }
        }
        v.CapacityInUse = U64(Field(jv, "CapacityInUse"));
        con.Volumes.push_back(std::move(v));
      }
    }
    out.push_back(std::move(con));
  }
  return out;
}

nlohmann::json factDoc(const agent::Fact& fact, FactValue value_of,
                       const agent::VolumeCache& cache, cli::Time now) {
  nlohmann::json obj;
  obj["source"] = fact.Source;
  // A default time means the fact was never measured.
  const bool measured = fact.At != cli::Time{};
  // A fact dated ahead of now was measured under a clock that was wrong:
  // its age is unknown, so it is stale.
  const bool stale = !fact.HasValue() || !measured || fact.At > now ||
                     now - fact.At > kFactFresh;
  if (stale) {
    obj["value"] = nullptr;
    obj["stale"] = true;
    obj["hint"] = kTickHint;
    // A fact that was measured but is stale goes on to show when that was; one never measured has
    // no time to show.
    if (!measured) return obj;
  } else {
    // The value function runs only for a fresh fact that has a value, so it never has to deal with
    // age.
    nlohmann::json value = value_of(fact.Value, cache);
    if (value.is_number_unsigned()) {
      obj["value_h"] = cli::human(value.get<std::uint64_t>());
    }
    obj["value"] = std::move(value);
    obj["stale"] = false;
  }
  cli::withTime(obj, "at", fact.At, now);
  return obj;
}

Result<nlohmann::json> volumeDoc(const agent::VolumeRead& read, cli::Time now) {
  nlohmann::json vol;
  const std::string path = ledger::DataVolumePath();
  auto fs = dataVolumeStatfs(path);
  // Only the malformed test variable ends the report. If a real statfs fails, its keys are left
  // out and the cached facts below are still given.
  if (!fs && fs.error().Is(ErrFakeDataVolume())) {
    return std::unexpected(fs.error());
  }
  if (fs) {
    vol["path"] = path;
    vol["source"] = "statfs";
    Sized(vol, "capacity", fs->Capacity);
    Sized(vol, "free", fs->Free);
    Sized(vol, "avail", fs->Avail);
    // The subtraction is unsigned. With capacity 100 and free 120, min gives 100 and used is 0
    // instead of a huge wrapped number.
    Sized(vol, "used", fs->Capacity - std::min(fs->Free, fs->Capacity));
    cli::withTime(vol, "at", now, now);
  }
  const agent::VolumeCache& c = read.cache;
  vol["capacity_in_use"] = factDoc(c.apfs, CapacityInUse, c, now);
  vol["other_volumes"] = factDoc(c.apfs, OtherVolumes, c, now);
  vol["snapshots"] = factDoc(c.snapshots, SnapshotCount, c, now);
  vol["swap_used"] = factDoc(c.swap_used, Bytes, c, now);
  vol["purgeable"] = nullptr;
  if (read.error) vol["cache_error"] = read.error->message();
  return vol;
}

void historyDoc(nlohmann::json& doc, const std::string& store_dir,
                cli::Time now) {
  auto usage = growth::Usage(store_dir);
  if (!usage) return;
  Sized(doc, "history_bytes", usage->Bytes);
  Sized(doc, "history_budget", growth::Budget(store_dir));
  doc["history_stops"] = usage->Files;
  // Without files there is no oldest time, so both keys are written as null and a reader finds
  // them in either case.
  if (usage->Files == 0) {
    doc["history_oldest"] = nullptr;
    doc["history_oldest_age_s"] = nullptr;
  } else {
    cli::withTime(doc, "history_oldest", usage->Oldest, now);
  }
}

Result<LedgerModel> newLedgerModel(const covering::Indexes& indexes,
                                   const std::string& index_dir,
                                   const agent::VolumeCache& cache) {
  LedgerModel m;
  m.DataUUID = agent::VolumeCache::Text(cache.data_uuid);
  // The empty check matters because a cached volume without a UUID decodes to an empty string and
  // would match an unknown Data volume.
  if (cache.apfs.HasValue() && !m.DataUUID.empty()) {
    for (const ledger::Container& c : cachedContainers(cache)) {
      for (const ledger::APFSVolume& v : c.Volumes) {
        if (v.UUID != m.DataUUID) continue;
        m.Consumed = v.CapacityInUse;
        m.ConsumedAt = cache.apfs.At;
        m.Container = c;
      }
    }
  }
  m.IndexStore = covering::storeBytes(index_dir);
  // Merged and MergedRoots run in parallel: position i in one belongs to position i in the other.
  // Counted keeps these positions so that users of the model can get back to the indexes.
  for (std::size_t i = 0; i < indexes.Merged.size(); ++i) {
    const store::Entry& e = indexes.Merged[i];
    // Consumed describes the Data volume alone, so space on other volumes must not be set against
    // it.
    if (!covering::onDataVolume(m.DataUUID, e.Volume)) continue;
    const bvx::Index& index = *indexes.MergedRoots[i].Index;
    // Node 0 is the root directory, and its Sub figures cover the whole tree below it, so one read
    // per index is enough.
    auto root = index.Node(0);
    if (!root) return std::unexpected(root.error());
    m.Counted.push_back(static_cast<int>(i));
    m.Roots.push_back(e.Root);
    m.Attributed += root->Sub.Alloc;
    const bvx::Bytes stats = index.Stats();
    auto doc = cli::ParseJSON(std::string_view(
        reinterpret_cast<const char*>(stats.data()), stats.size()));
    // Statistics that do not parse add no errors to the count; the root's space has already been
    // counted.
    if (doc) {
      const nlohmann::json* scan = Field(*doc, "scan");
      const nlohmann::json* errors = scan ? Field(*scan, "Errors") : nullptr;
      if (errors != nullptr && errors->is_number_integer()) {
        m.Inaccessible += errors->get<std::int64_t>();
      }
    }
  }
  // Unaccounted is set exactly when Consumed is, and ledgerDoc relies on that. The unsigned
  // subtraction may wrap, and the cast turns it into a negative figure: 100 consumed, 90
  // attributed and 20 of index give -10, meaning more was counted than the volume reports.
  if (m.Consumed) {
    m.Unaccounted =
        static_cast<std::int64_t>(*m.Consumed - m.Attributed - m.IndexStore);
  }
  return m;
}

nlohmann::json ledgerDoc(const LedgerModel& m, cli::Time now) {
  nlohmann::json doc;
  doc["roots"] = m.Roots;
  doc["inaccessible_or_failed"] = m.Inaccessible;
  Sized(doc, "attributed", m.Attributed);
  Sized(doc, "brevane_index", m.IndexStore);
  if (m.Consumed) {
    Sized(doc, "consumed", *m.Consumed);
    cli::withTime(doc, "consumed_at", m.ConsumedAt, now);
    doc["unaccounted"] = *m.Unaccounted;
    doc["unaccounted_h"] = cli::signedHuman(*m.Unaccounted);
    // With 100 consumed, 90 attributed and 5 of index this is 95. It can pass 100 when unaccounted
    // is negative, and it is null for a consumption of 0, where the division has no meaning.
    doc["coverage_pct"] =
        *m.Consumed == 0
            ? nlohmann::json(nullptr)
            : nlohmann::json(100.0 *
                             static_cast<double>(m.Attributed + m.IndexStore) /
                             static_cast<double>(*m.Consumed));
  } else {
    // The attributed figures above stay useful without the cached usage, so only the members that
    // depend on it become null, and coverage_pct is left out.
    doc["consumed"] = nullptr;
    doc["unaccounted"] = nullptr;
    doc["hint"] = "Data CapacityInUse unknown (run: brevane agent tick)";
  }
  return doc;
}

}  // namespace brevane::status
