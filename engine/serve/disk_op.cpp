/*
 * Assembles the view of a whole volume: rows for the counted index roots, nested by folder, then
 * rows for the other volumes, the index store, unaccounted space and free space. diskView checks
 * the request and opens the indexes, ModeOf decides whether the roots are read as they are now or
 * at a past time, and RootRow produces each root's row for the DiskNode tree. One Budget is handed
 * from root to root, so its limits must be set before the first row is built. A running sum of
 * bytes gives the unaccounted figure for a past time and a lower bound for the volume's total.
 */
#include "serve/disk_op.h"

#include <algorithm>
#include <array>

#include "agent/config.h"
#include "agent/paths.h"
#include "bridge/file_system.h"
#include "cli/clock.h"
#include "cli/names.h"
#include "ledger/local_volumes.h"
#include "report/roots.h"
#include "serve/disk_node.h"
#include "serve/growth.h"
#include "serve/past.h"
#include "serve/stops.h"
#include "serve/tree.h"
#include "status/carried_report.h"
#include "status/status_parts.h"
#include "store/canonical.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 5> kSystemRoles{
    "System", "VM", "Preboot", "Recovery", "Update"};

bool IsSystemVolume(const ledger::APFSVolume& v) {
  return std::ranges::any_of(v.Roles, [](const std::string& role) {
    return std::ranges::find(kSystemRoles, role) != kSystemRoles.end();
  });
}

// A row the volume facts make: no tree below it, every size its alloc.
json SyntheticRow(std::string_view kind, std::string_view name,
                  std::uint64_t alloc, bool approx) {
  json row = json::object();
  row["kind"] = kind;
  row["name"] = name;
  row["alloc"] = alloc;
  // Typed as unsigned to match the other sizes; a plain 0 would be stored as a signed number.
  row["logical"] = std::uint64_t{0};
  row["naive"] = alloc;
  row["exclusive"] = alloc;
  if (approx) row["approx"] = true;
  return row;
}

void AddFlag(json& node, std::string_view flag) {
  // An existing array is extended, so flags the node already has survive. A value of another type
  // is replaced, and a repeated flag is added again.
  if (!node.contains("flags") || !node["flags"].is_array()) {
    node["flags"] = json::array();
  }
  node["flags"].push_back(flag);
}

// The unaccounted row (never below zero) and the reply's record of it.
json UnaccountedRow(std::int64_t u, json& reply) {
  // The reply keeps the signed figure while the row shows at least zero. For u = -300 the row has
  // alloc 0 and the flag overcounted, and the reply gets overcount 300.
  reply["unaccounted_raw"] = u;
  json row = SyntheticRow("unaccounted", "Unaccounted",
                          u > 0 ? static_cast<std::uint64_t>(u) : 0, false);
  if (u < 0) {
    row["flags"] = json::array({"overcounted"});
    // Subtracting in unsigned arithmetic also works for the smallest int64, which cannot be
    // negated as a signed value.
    reply["overcount"] = 0 - static_cast<std::uint64_t>(u);
  }
  return row;
}

// t keeps its default unless the request names a time. It can be set while at_stop is false, so
// at_stop decides which data is read.
struct Mode {
  bool at_stop = false;
  cli::Time t{};
};

Result<Mode> ModeOf(const serve::Request& req, const covering::Indexes& indexes,
                    const status::LedgerModel& model) {
  Mode mode;
  if (req.at.empty()) return mode;
  auto t = serve::parseAt(req.at);
  if (!t) return std::unexpected(t.error());
  mode.t = *t;
  // One counted index newer than t switches the whole view to the past. With indexes created at
  // 10:00 and 12:00, a request for 11:00 reads both as of 11:00, while one for 12:00 shows the
  // present, because the comparison is strict.
  for (int pos : model.Counted) {
    if (*t < indexes.Merged[static_cast<std::size_t>(pos)].Created) {
      mode.at_stop = true;
    }
  }
  return mode;
}

struct RootPlace {
  std::string root;   // R
  std::string outer;  // O for a nested root, else empty
};

// A nested root merged after the outer roots is listed after the last
// outer root before it that holds it.
RootPlace PlaceOf(const covering::Indexes& indexes, std::size_t pos) {
  RootPlace place{indexes.Merged[pos].Root, ""};
  // Relies on Merged starting with the outer roots: a position below Outer.size() is an outer root
  // itself.
  if (pos < indexes.Outer.size()) return place;
  for (std::size_t i = 0; i < pos && i < indexes.Outer.size(); ++i) {
    if (report::Within(place.root, indexes.Merged[i].Root)) {
      place.outer = indexes.Merged[i].Root;
    }
  }
  return place;
}

// Limits shared by all the roots of one reply. diskView fills in rings and min, and a value of
// left below zero at the end marks the reply as truncated.
struct Budget {
  std::int64_t rings = 4;
  std::uint64_t min = 0;
  std::int64_t left = serve::kNodeBudget - 1;
};

// The row of one listed root, or none when it had no history at the stop.
Result<std::optional<json>> RootRow(serve::Server& s, const serve::Request& req,
                                    const store::Entry& entry,
                                    const RootPlace& place, std::size_t depth,
                                    const Mode& mode, Budget& budget,
                                    cli::Time now) {
  // The volume node and each folder above the root use up one ring. With 4 rings, /Users/me has
  // one folder above it and gets 4 - 1 - 1 = 2; a root too deep for the limit gets 0, not a
  // negative count.
  const std::int64_t rings = std::max<std::int64_t>(
      0, budget.rings - 1 - static_cast<std::int64_t>(depth));
  json growth = json::object();
  json node;
  serve::OpenIndex* open = nullptr;
  if (mode.at_stop) {
    auto past = serve::rootAt(s, place.root, mode.t, req.base, rings,
                              budget.min, budget.left, growth);
    if (!past) return std::unexpected(past.error());
    // An empty result is not an error: diskView leaves the root out and goes on.
    if (!*past) return std::nullopt;
    node = std::move(**past);
  } else {
    auto opened = s.openPath(entry.Path);
    if (!opened) return std::unexpected(opened.error());
    open = *opened;
    auto dir = open->ix.Node(0);
    if (!dir) return std::unexpected(dir.error());
    auto lookup = serve::growthFor(s, *open, growth, req);
    if (!lookup) return std::unexpected(lookup.error());
    auto tree = serve::treeNode(open->ix, 0, rings, budget.min, budget.left,
                                lookup->get(), *dir);
    if (!tree) return std::unexpected(tree.error());
    node = std::move(*tree);
  }
  // Set after either branch, so past and present rows are labelled alike whatever the tree builder
  // put there.
  node["kind"] = "root";
  node["path"] = cli::encodeName(place.root);
  node["name"] = cli::encodeName(lastElement(place.root));
  if (!place.outer.empty()) {
    node["inside"] = cli::encodeName(place.outer);
    std::string_view rel = place.root;
    rel.remove_prefix(place.outer.size());
    // Inside /Users/me, the root /Users/me/Code is named "Code". When the outer root is "/",
    // removing its one character already takes the slash, so there is none left to strip.
    if (rel.starts_with('/')) rel.remove_prefix(1);
    node["name"] = cli::encodeName(rel);
  }
  // Copied after the labels, so a growth field with the same key would replace one.
  for (auto& [key, value] : growth.items()) node[key] = value;
  // open stays null for a past time, so the index's age and the stale flag appear only on present
  // rows.
  if (open != nullptr) {
    const json info = covering::indexInfo(open->ix, now, entry);
    json index = json::object();
    for (const char* key :
         {"created", "created_age_s", "stale", "stale_after_s"}) {
      index[key] = info[key];
    }
    if (info["stale"] == true) AddFlag(node, "stale");
    node["index"] = std::move(index);
  }
  return node;
}

}  // namespace

namespace {

// Without volume facts: the Data volume's file system by its label, else
// by its mount point.
std::string DataFileSystemName() {
  const std::string data = ledger::DataVolumePath();
  auto fs = bridge::FileSystemOf(data);
  return fs ? bridge::VolumeNameOf(*fs) : data;
}

}  // namespace

std::string volumeName(const std::optional<ledger::Container>& container,
                       const std::string& data_uuid) {
  if (!container) return DataFileSystemName();
  // The System role is searched through the whole list first, so the result does not depend on
  // whether the Data volume comes before it.
  for (const ledger::APFSVolume& v : container->Volumes) {
    if (std::ranges::find(v.Roles, "System") != v.Roles.end()) return v.Name;
  }
  for (const ledger::APFSVolume& v : container->Volumes) {
    if (v.UUID != data_uuid) continue;
    std::string name = v.Name;
    // Seven is the length of the suffix: "Disk - Data" becomes "Disk".
    if (name.ends_with(" - Data")) name.resize(name.size() - 7);
    return name;
  }
  return DataFileSystemName();
}

json neverScanned(const covering::Indexes& indexes,
                  const std::string& store_dir, const std::string& home) {
  json out = json::array();
  const agent::LoadedConfig loaded = agent::LoadConfig(store_dir, home);
  for (const std::string& configured : loaded.config.Roots) {
    auto canonical = store::Canonical(configured);
    // A configured root that cannot be resolved is left out of the list without an error.
    if (!canonical) continue;
    const bool covered =
        std::ranges::any_of(indexes.AllRoots, [&](const report::Root& r) {
          return report::Within(*canonical, r.Path);
        });
    if (covered) continue;
    std::string label = *canonical;
    // A home of "/" would hold every absolute path and turn /Users into "~Users", so it is not
    // shortened. With home /Users/me, /Users/me/Code becomes "~/Code".
    if (!home.empty() && home != "/") {
      if (label == home) {
        label = "~";
      } else if (report::Within(label, home)) {
        label = "~" + label.substr(home.size());
      }
    }
    out.push_back(json{{"path", cli::encodeName(*canonical)},
                       {"label", cli::encodeName(label)}});
  }
  return out;
}

json unaccountedIncludes(const covering::Indexes& indexes, cli::Time now,
                         const agent::VolumeCache& cache) {
  json out = json::object();
  json carried = status::briefCarried(indexes, now, cache);
  // Must run before the next line moves carried away.
  out["not_indexed"] = status::notIndexed(indexes, carried, cache);
  out["carried"] = std::move(carried);
  // Stays null unless the cache holds an integer count, so a missing count is not mistaken for
  // zero snapshots.
  out["snapshots"] = nullptr;
  const json& snapshots = cache.snapshots.Value;
  if (snapshots.is_object() && snapshots.contains("count") &&
      snapshots["count"].is_number_integer()) {
    out["snapshots"] = snapshots["count"];
  }
  return out;
}

Result<json> diskView(serve::Server& s, const serve::Request& req) {
  Budget budget;
  budget.rings = req.rings.value_or(4);
  const double fraction = req.min_fraction.value_or(0.001);
  // The fraction test is a negated range so that NaN, which fails both comparisons, is refused
  // too.
  if (budget.rings < 0 || budget.rings > 64 ||
      !(fraction >= 0 && fraction <= 1)) {
    return Fail("rings must be 0..64 and min_fraction 0..1");
  }
  if (!req.base_index.empty() || !req.root.empty() || !req.h.empty() ||
      !req.index.empty()) {
    return Fail(
        "disk: no root, h, index or base_index (each root has its own; base "
        "previous works)");
  }
  const std::string store_dir = s.home();
  const agent::VolumeCache cache = agent::ReadVolume(store_dir).cache;
  auto indexes = covering::openIndexes(s.st().Base);
  if (!indexes) return std::unexpected(indexes.error());
  // Closes the indexes on each return below. It is declared before the model and the rows, so
  // those are destroyed first.
  struct Closer {
    covering::Indexes& ix;
    ~Closer() { ix.Close(); }
  } closer{*indexes};
  auto model = status::newLedgerModel(*indexes, s.st().Base, cache);
  if (!model) return std::unexpected(model.error());
  const cli::Time now = cli::clockNow();

  json reply = json::object();
  // Null defaults keep these keys in the reply even when the volume facts are missing.
  reply["volume"] = nullptr;
  reply["capacity"] = nullptr;
  reply["at"] = nullptr;
  reply["unaccounted_raw"] = nullptr;
  reply["never_scanned"] =
      neverScanned(*indexes, store_dir, agent::HomeDir().value_or(""));
  if (!model->DataUUID.empty()) reply["volume"] = model->DataUUID;
  // Remains 0 without volume facts; the total further down then comes from the sum of the rows.
  std::uint64_t capacity = 0;
  if (model->Container) {
    capacity = model->Container->Capacity;
    reply["capacity"] = capacity;
    reply["at"] = cli::FormatRFC3339(cache.apfs.At);
  }
  budget.min = serve::MinimumBytes(fraction, capacity);
  auto mode = ModeOf(req, *indexes, *model);
  if (!mode) return std::unexpected(mode.error());

  DiskNode top;
  for (int pos : model->Counted) {
    const std::size_t i = static_cast<std::size_t>(pos);
    const RootPlace place = PlaceOf(*indexes, i);
    // A nested root is filed under its outer root's folders, which makes the two siblings. For
    // /Users/me/Code inside /Users/me both go under the joiner /Users, where sorted can pair them
    // through after and path.
    const std::vector<std::string> folders =
        diskAncestors(place.outer.empty() ? place.root : place.outer);
    auto row = RootRow(s, req, indexes->Merged[i], place, folders.size(), *mode,
                       budget, now);
    if (!row) return std::unexpected(row.error());
    // Skipped before any joiner is made, so a root without history leaves no empty folder behind.
    if (!*row) continue;
    DiskNode* parent = &top;
    for (const std::string& folder : folders) parent = &parent->joiner(folder);
    DiskNode& kid = parent->kids.emplace_back();
    kid.w = std::move(**row);
    kid.path = place.root;
    kid.after = place.outer;
  }

  json rows = json::array();
  std::uint64_t sum = 0;
  for (const DiskNode* kid : top.sorted()) {
    sum += kid->alloc();
    rows.push_back(kid->wire());
  }
  bool partial = !model->Container;
  if (model->Container) {
    std::uint64_t system = 0;
    json others = json::array();
    for (const ledger::APFSVolume& v : model->Container->Volumes) {
      // The Data volume gets no row of its own: the roots, the index store and the unaccounted row
      // stand for its contents, and adding its usage would count them twice.
      if (v.UUID == model->DataUUID) continue;
      if (IsSystemVolume(v)) {
        system += v.CapacityInUse;
      } else {
        // These sizes are the cached ones even when the view is of a past time, hence the approx
        // mark.
        others.push_back(
            SyntheticRow("volume", v.Name, v.CapacityInUse, mode->at_stop));
      }
      sum += v.CapacityInUse;
    }
    rows.push_back(
        SyntheticRow("system", "Linux & system", system, mode->at_stop));
    // Held back until now so that the system row comes before the other volumes.
    for (json& row : others) rows.push_back(std::move(row));
  }
  rows.push_back(SyntheticRow("index_store", "Brevane's index",
                              model->IndexStore, mode->at_stop));
  sum += model->IndexStore;

  if (mode->at_stop) {
    if (model->Container) {
      auto [free, found] = serve::freeAt(store_dir, mode->t);
      // With no free space on record for that time, the present figure stands in and its row is
      // marked approx.
      if (!found) free = model->Container->Free;
      // The unsigned subtraction may wrap, and the cast turns it back into a negative number:
      // capacity 1000, sum 700 and free 400 give -100, which UnaccountedRow reports as an
      // overcount.
      const std::int64_t u = static_cast<std::int64_t>(capacity - sum - free);
      rows.push_back(UnaccountedRow(u, reply));
      rows.push_back(SyntheticRow("free", "Free", free, !found));
      sum += (u > 0 ? static_cast<std::uint64_t>(u) : 0) + free;
    }
    reply["history"] = serve::HistoryDoc(mode->t);
  } else {
    // For the present the model supplies the figure; without it the row is left out and the view
    // is marked partial.
    if (model->Unaccounted) {
      const std::int64_t u = *model->Unaccounted;
      json row = UnaccountedRow(u, reply);
      row["includes"] = unaccountedIncludes(*indexes, now, cache);
      rows.push_back(std::move(row));
      sum += u > 0 ? static_cast<std::uint64_t>(u) : 0;
    } else {
      partial = true;
    }
    if (model->Container) {
      rows.push_back(
          SyntheticRow("free", "Free", model->Container->Free, false));
      sum += model->Container->Free;
    }
  }

  json node = json::object();
  node["kind"] = "volume";
  node["name"] = "/";
  node["path"] = "/";
  node["volume_name"] = volumeName(model->Container, model->DataUUID);
  node["capacity"] = reply["capacity"];
  // Overcounted rows can exceed the capacity: with 1000 bytes of capacity and rows adding up to
  // 1100, the total is 1100, so the children never outweigh their parent.
  const std::uint64_t total = std::max(capacity, sum);
  node["alloc"] = total;
  node["logical"] = std::uint64_t{0};
  node["naive"] = total;
  node["exclusive"] = total;
  if (partial) {
    node["flags"] = json::array({"partial"});
    reply["hint"] = "run: brevane agent tick";
  }
  node["children"] = std::move(rows);
  reply["node"] = std::move(node);
  if (budget.left < 0) reply["truncated"] = true;
  return reply;
}

}  // namespace brevane::serve
