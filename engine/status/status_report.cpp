/*
 * Builds the status document key by key, first the facts that need no index and then those that
 * do. The volume cache is read once and handed to the volume, ledger and known-wumps parts, and
 * one clock reading serves the parts that are given a time. After the forecast the indexes are
 * opened; with no outer index, short forms of the index parts are filled in and the function
 * returns early. A failure ends the call with an error, is written into the document, or is kept
 * in `after` beside the finished document.
 */
#include "status/status_report.h"

#include <fmt/format.h>

#include <cstdio>
#include <set>

#include "agent/access.h"
#include "agent/config.h"
#include "agent/fda_probe.h"
#include "agent/paths.h"
#include "agent/volume_cache.h"
#include "cli/clock.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/sizes.h"
#include "covering/indexes.h"
#include "report/top_doc.h"
#include "report/wumps.h"
#include "status/carried_report.h"
#include "status/scans.h"
#include "status/status_parts.h"
#include "status/status_sources.h"
#include "status/wumps_doc.h"

namespace brevane::status {
namespace {

constexpr int kTopEntries = 15;
constexpr std::uint64_t kTopMin = 1 << 20;
constexpr const char* kNoIndexHint = "run: brevane scan ~/Code";

void ReportSized(nlohmann::json& obj, const std::string& key,
                 std::uint64_t bytes) {
  obj[key] = bytes;
  obj[key + "_h"] = cli::human(bytes);
}

// The index object: every outer and nested root's facts.
nlohmann::json IndexDoc(const covering::Indexes& ix, cli::Time now) {
  nlohmann::json roots = nlohmann::json::array();
  bool stale = false;
  // Outer[i] is the saved entry of OuterRoots[i], so one index serves both lists. A single stale
  // root makes the whole object stale; a root without the key counts as fresh.
  for (std::size_t i = 0; i < ix.Outer.size(); ++i) {
    nlohmann::json info =
        covering::indexInfo(*ix.OuterRoots[i].Index, now, ix.Outer[i]);
    stale = stale || info.value("stale", false);
    roots.push_back(std::move(info));
  }
  // Null, not an empty array, says that there are no nested roots.
  nlohmann::json inner = nullptr;
  if (!ix.Inner.empty()) {
    inner = nlohmann::json::array();
    // AllRoots holds the outer roots first and the nested ones after them: with two outer roots,
    // Inner[0] belongs to AllRoots[2].
    const std::size_t first = ix.OuterRoots.size();
    for (std::size_t i = 0; i < ix.Inner.size(); ++i) {
      inner.push_back(
          covering::indexInfo(*ix.AllRoots[first + i].Index, now, ix.Inner[i]));
    }
  }
  nlohmann::json doc;
  doc["roots"] = std::move(roots);
  doc["inner_roots"] = std::move(inner);
  doc["stale"] = stale;
  const covering::Threshold threshold = covering::staleAfter();
  // The threshold counts nanoseconds, so 24 hours become 86400.0 seconds; one that isn't ok gives
  // null.
  doc["stale_after_s"] =
      threshold.ok
          ? nlohmann::json(static_cast<double>(threshold.after.count()) / 1e9)
          : nlohmann::json(nullptr);
  return doc;
}

}  // namespace

Result<StatusReport> statusReport(const std::string& base,
                                  std::chrono::nanoseconds max_age) {
  auto start = status::reportStart(base);
  if (!start) return std::unexpected(start.error());
  const cli::Time now = start->now;
  const std::string& store_dir = start->store_dir;
  const std::string& index_dir = start->index_dir;
  // A missing home directory is not an error here: the parts that take it get an empty path.
  auto home_or = agent::HomeDir();
  const std::string home = home_or ? *home_or : std::string();

  StatusReport out;
  nlohmann::json& doc = out.doc;
  doc["schema"] = "brevane.status/1";
  cli::withTime(doc, "generated_at", now, now);
  doc["agent_full_disk_access"] = agent::AccessDoc(agent::AgentAccess(), now);
  const agent::FdaAnswer fda = agent::ProbeFullDiskAccess(home);
  doc["full_disk_access"] = fda.granted;
  doc["full_disk_access_known"] = fda.known;

  const agent::VolumeRead cache = agent::ReadVolume(store_dir);
  auto volume = status::volumeDoc(cache, now);
  if (!volume) return std::unexpected(volume.error());
  doc["volume"] = std::move(*volume);

  // A failed forecast doesn't end the report: the key stays, as null, with the message beside it.
  if (auto forecast = status::statusForecast(now)) {
    doc["forecast"] = std::move(forecast->doc);
  } else {
    doc["forecast"] = nullptr;
    doc["forecast_error"] = forecast.error().message();
  }
  // Set ahead of the early return below, so that the key exists with or without an index.
  doc["growth"] = nullptr;

  auto opened = covering::openIndexes(index_dir);
  if (!opened) return std::unexpected(opened.error());
  covering::Indexes& ix = *opened;
  // Closes the indexes on every return below, error returns included. It is declared after
  // `opened`, so it runs before that object is destroyed.
  struct Closer {
    covering::Indexes& ix;
    ~Closer() { ix.Close(); }
  } closer{ix};

  if (ix.Outer.empty()) {
    doc["index"] = nullptr;
    doc["hint"] = kNoIndexHint;
    nlohmann::json known;
    known["patterns"] = nlohmann::json::object();
    known["named"] = status::namedWumpsDocFor({}, home, cache.cache);
    doc["known_wumps"] = std::move(known);
    nlohmann::json ledger;
    ledger["attributed"] = nullptr;
    ReportSized(ledger, "brevane_index", covering::storeBytes(index_dir));
    doc["ledger"] = std::move(ledger);
    out.after =
        Error::Exit(3, Error(fmt::format("no index ({})", kNoIndexHint)));
    return out;
  }

  const std::string data_uuid = agent::VolumeCache::Text(cache.cache.data_uuid);
  std::vector<store::Entry> newest = ix.Outer;
  newest.insert(newest.end(), ix.Inner.begin(), ix.Inner.end());
  status::GrowthPart growth = status::statusGrowth(store_dir, newest, data_uuid,
                                                   base, start->base, now);
  doc["growth"] = std::move(growth.doc);
  out.growth_line = std::move(growth.line);

  auto model = status::newLedgerModel(ix, index_dir, cache.cache);
  if (!model) return std::unexpected(model.error());
  doc["ledger"] = status::ledgerDoc(*model, now);
  doc["index"] = IndexDoc(ix, now);
  status::historyDoc(doc, store_dir, now);

  // When the list can't be read, the key "scans" is left out. Each root counts once, in the order
  // of its first entry, however many entries it has.
  if (auto listed = store::Store{index_dir}.List()) {
    std::vector<std::string> roots;
    std::set<std::string, std::less<>> seen;
    for (const store::Entry& e : *listed) {
      if (seen.insert(e.Root).second) roots.push_back(e.Root);
    }
    doc["scans"] = status::scansDoc(store_dir, roots, now);
  }

  auto top = report::Top(ix.MergedRoots, report::Metric::kAttributed,
                         kTopEntries, kTopMin);
  if (!top) return std::unexpected(top.error());
  nlohmann::json top_doc = nlohmann::json::array();
  for (const report::TopEntry& e : *top) {
    top_doc.push_back(report::topEntryJSON(e, ix.MergedRoots));
  }
  doc["top"] = std::move(top_doc);
  // Moved only now, because the loop above still had to read the entries for the JSON.
  out.top = std::move(*top);

  auto patterns = report::PatternWumps(ix.OuterRoots);
  if (!patterns) return std::unexpected(patterns.error());
  const std::vector<carry::Entry> carried =
      status::carriedEntriesIn(ix, store_dir, home);
  // The order matters: carriedDoc reads `named` before markCarried changes states in it, and the
  // list moves into the document last.
  nlohmann::json named =
      status::namedWumpsDocFor(ix.AllRoots, home, cache.cache);
  doc["carried"] = status::carriedDoc(carried, named, now);
  status::markCarried(named, carried, now);
  nlohmann::json known;
  known["patterns"] = status::patternsDoc(*patterns);
  known["named"] = std::move(named);
  doc["known_wumps"] = std::move(known);

  // The first outer index past the limit sets the error and ends the loop. Nested indexes aren't
  // checked, and the document is returned all the same.
  for (const store::Entry& e : ix.Outer) {
    if (Status st = covering::checkMaxAge(max_age, e.Created, now); !st) {
      out.after = st.error();
      break;
    }
  }
  return out;
}

}  // namespace brevane::status
