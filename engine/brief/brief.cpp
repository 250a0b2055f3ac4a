/*
 * Gathers one brief report from the saved indexes, the run history, the disk figures and the
 * free-list probes. briefReport drives it: it opens the indexes, starts the probes on a side
 * thread, fills the document member by member on its own thread, then joins the probes and adds
 * what they found. The headline comes last, since it draws on the finished disk object and the
 * largest entries. Without an outer index the run ends early with a short document. The probe
 * thread shares the index set, and its results may be read only after the join.
 */
#include "brief/brief.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "agent/access.h"
#include "agent/config.h"
#include "agent/paths.h"
#include "brief/cache_rates.h"
#include "cli/clock.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/process.h"
#include "cli/shell_quote.h"
#include "cli/sizes.h"
#include "history/file.h"
#include "report/forecast_object.h"
#include "report/growth_doc.h"
#include "report/growth_report.h"
#include "report/growth_text.h"
#include "report/labels.h"
#include "report/texts.h"
#include "report/top_doc.h"
#include "status/carried_report.h"
#include "status/scans.h"
#include "status/status_sources.h"
#include "status/text_fit.h"
#include "store/root_key.h"
#include "threads/start.h"

namespace brevane::brief {
namespace {

using std::chrono::nanoseconds;

constexpr int kWhereEntries = 15;
// 1 << 20 is 1,048,576 bytes, that is 1 MiB.
constexpr std::uint64_t kWhereMin = 1 << 20;
constexpr const char* kNoIndexHeadline =
    "No index yet, so brief can't say where the space is.";
constexpr const char* kRestLabel =
    "smaller folders, and blocks shared between its folders";

// Writes a size twice: the exact byte count under key, and a readable form under key with "_h"
// added. briefDiskLine reads avail_h and capacity_h back from the document, so the suffix can't
// change here alone.
void Sized(nlohmann::json& obj, const std::string& key, std::uint64_t bytes) {
  obj[key] = bytes;
  obj[key + "_h"] = cli::human(bytes);
}

// The growth members appear only for a rate above 0, so setCacheRates has to run before a win is
// turned into JSON, and a reader must cope with their absence.
nlohmann::json WinDoc(const report::Win& w) {
  nlohmann::json obj;
  obj["path"] = cli::encodeName(w.Path);
  obj["what"] = w.What;
  obj["kind"] = w.Kind;
  obj["method"] = w.Method;
  obj["safety"] = w.Safety;
  obj["checked"] = w.Checked;
  Sized(obj, "exclusive", w.Exclusive);
  if (w.GrowthPerDay > 0) {
    obj["growth_per_day"] = w.GrowthPerDay;
    obj["growth_per_day_h"] = report::plusH(w.GrowthPerDay);
  }
  return obj;
}

// F_OK asks only whether the path exists, not whether it can be read; where it doesn't, the root
// volume stands in.
std::string DataVolumePath() {
  return ::access("/System/Volumes/Data", F_OK) == 0 ? "/System/Volumes/Data"
                                                     : "/";
}

struct Disk {
  nlohmann::json doc;
  std::string data_uuid;
};

// Builds the disk object from two sources that may fail apart from each other. Only an
// ErrFakeDataVolume error ends the report, with exit code 2. Any other volume error just leaves
// out capacity and avail, which briefDiskLine then words as "Free space unknown".
Result<Disk> BriefDisk(cli::Time now, const agent::VolumeCache& cache) {
  Disk out;
  out.doc = nlohmann::json::object();
  auto vol = status::dataVolumeStatfs(DataVolumePath());
  if (!vol && vol.error().Is(status::ErrFakeDataVolume())) {
    return std::unexpected(Error::Exit(2, vol.error()));
  }
  if (vol) {
    Sized(out.doc, "capacity", vol->Capacity);
    Sized(out.doc, "avail", vol->Avail);
  }
  // A failed forecast doesn't fail the report: the member becomes null and the message goes beside
  // it.
  auto estimate = report::loadForecast(now);
  if (!estimate) {
    out.doc["forecast"] = nullptr;
    out.doc["forecast_error"] = estimate.error().message();
  } else {
    out.doc["forecast"] = report::forecastContract(now, *estimate);
    // Under a fake clock the live volume figures would not belong to the forecast's moment, so the
    // forecast's own capacity and free space replace them, provided it has samples.
    const char* fake = std::getenv("BREVANE_FAKE_NOW");
    if (fake != nullptr && *fake != '\0' && estimate->Samples > 0) {
      Sized(out.doc, "capacity", estimate->Result.Capacity);
      Sized(out.doc, "avail", estimate->Result.Avail);
    }
  }
  out.data_uuid = agent::VolumeCache::Text(cache.data_uuid);
  return out;
}

// Returns a pointer into obj, or null when obj is no object, the key is missing or the value isn't
// a string. The pointer lasts only as long as obj keeps that value.
const std::string* Text(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

double Seconds(nanoseconds d) { return static_cast<double>(d.count()) / 1e9; }

}  // namespace

std::function<void(std::string_view)> briefStages(
    std::chrono::steady_clock::time_point start) {
  const char* env = std::getenv("BREVANE_BRIEF_TIMING");
  if (env == nullptr || *env == '\0') return [](std::string_view) {};
  // std::function copies its callable, so the time of the previous stage sits behind a shared
  // pointer; copies of the timer then go on from the same point.
  auto prev = std::make_shared<std::chrono::steady_clock::time_point>(start);
  return [start, prev](std::string_view stage) {
    const auto t = std::chrono::steady_clock::now();
    // Cuts to whole microseconds before dividing: 1,234,567 ns becomes 1234 µs, then 1.234, which
    // the format prints as 1.2.
    auto ms = [](auto d) {
      return static_cast<double>(
                 std::chrono::duration_cast<std::chrono::microseconds>(d)
                     .count()) /
             1000.0;
    };
    const std::string line =
        fmt::format("brief: {:<34} {:6.1f} ms (at {:6.1f} ms)\n", stage,
                    ms(t - *prev), ms(t - start));
    std::fputs(line.c_str(), stderr);
    *prev = t;
  };
}

// With no flag, a process 120 ms old leaves 200 - 120 = 80 ms. At 180 ms only 20 would be left, so
// the floor of 40 applies, as it does once the age passes 200 ms and the difference turns
// negative. A flag other than 0 is returned unchanged, without the floor.
nanoseconds briefDeadline(nanoseconds flag, nanoseconds process_age) {
  using std::chrono::milliseconds;
  if (flag.count() != 0) return flag;
  return std::max<nanoseconds>(milliseconds(40),
                               milliseconds(200) - process_age);
}

// Having no index counts as stale, though the list of indexes is empty. A threshold that isn't ok
// is written as null rather than as a number.
nlohmann::json shortFreshness() {
  nlohmann::json f;
  f["indexes"] = nlohmann::json::array();
  f["stale"] = true;
  const covering::Threshold t = covering::staleAfter();
  f["stale_after_s"] =
      t.ok ? nlohmann::json(Seconds(t.after)) : nlohmann::json(nullptr);
  f["hint"] = "run in the background: brevane scan ~ &";
  return f;
}

// Reads the history of every outer and inner root and keeps the run with the latest start. Null
// means that no root has a full or incremental run on record.
nlohmann::json lastScan(const std::string& store_dir,
                        const covering::Indexes& ix, cli::Time now) {
  std::optional<history::Run> best;
  auto consider = [&](const store::Entry& e) {
    history::Runs runs = history::Read(store_dir, store::RootKey(e.Root));
    for (std::string_view mode : {"full", "incremental"}) {
      // Walks from the end of the history and stops at the first run of this mode, so each root
      // offers at most one full and one incremental run. This relies on later runs standing later
      // in the history.
      for (auto it = runs.runs.rbegin(); it != runs.runs.rend(); ++it) {
        if (it->Mode != mode) continue;
        if (!best || it->Start > best->Start) best = *it;
        break;
      }
    }
  };
  for (const store::Entry& e : ix.Outer) consider(e);
  for (const store::Entry& e : ix.Inner) consider(e);
  if (!best) return nullptr;
  nlohmann::json obj;
  obj["root"] = cli::encodeName(best->Root);
  obj["mode"] = best->Mode;
  obj["outcome"] = best->Outcome;
  obj["duration_s"] = best->DurationS;
  obj["duration_h"] = status::tookH(std::chrono::duration_cast<nanoseconds>(
      std::chrono::duration<double>(best->DurationS)));
  cli::withTime(obj, "start", best->Start, now);
  return obj;
}

// Describes the age of each open index and how much of the consumed space the ledger explains.
// Stale roots are collected on the way, since both the hint and the overall stale flag depend on
// them.
nlohmann::json briefFreshness(const covering::Indexes& ix,
                              const std::string& store_dir, cli::Time now,
                              const status::LedgerModel& model) {
  const covering::Threshold t = covering::staleAfter();
  nlohmann::json indexes = nlohmann::json::array();
  std::vector<std::string> stale_roots;
  auto add = [&](const store::Entry& e, bool outer) {
    const nanoseconds after = covering::rootStaleAfter(e.Root, t);
    // Without a valid threshold nothing is called stale. An index exactly as old as its limit
    // still counts as fresh, because the comparison is strict.
    const bool stale = t.ok && now - e.Created > after;
    nlohmann::json obj;
    obj["root"] = cli::encodeName(e.Root);
    obj["outer"] = outer;
    obj["stale"] = stale;
    obj["stale_after_s"] =
        t.ok ? nlohmann::json(Seconds(after)) : nlohmann::json(nullptr);
    cli::withTime(obj, "created", e.Created, now);
    indexes.push_back(std::move(obj));
    if (stale) stale_roots.push_back(e.Root);
  };
  for (const store::Entry& e : ix.Outer) add(e, true);
  for (const store::Entry& e : ix.Inner) add(e, false);

  nlohmann::json f;
  if (stale_roots.empty()) {
    f["hint"] = nullptr;
  } else {
    // Every root goes through the shell quoting of the engine's hints, so
    // the line stays one command per root whatever bytes a path holds.
    std::string hint = "run in the background: ";
    for (std::size_t i = 0; i < stale_roots.size(); ++i) {
      if (i > 0) hint += "; ";
      hint += fmt::format("brevane scan {} &", cli::ShellQuote(stale_roots[i]));
    }
    f["hint"] = std::move(hint);
  }
  f["indexes"] = std::move(indexes);
  f["stale"] = !stale_roots.empty();
  f["stale_after_s"] =
      t.ok ? nlohmann::json(Seconds(t.after)) : nlohmann::json(nullptr);
  f["last_scan"] = lastScan(store_dir, ix, now);
  // Stays null when consumption is unknown or 0, which also avoids dividing by zero. With 60
  // attributed, 5 in the index store and 100 consumed, it becomes 65.
  f["coverage_pct"] = nullptr;
  if (model.Consumed) {
    const std::uint64_t explained = model.Attributed + model.IndexStore;
    if (*model.Consumed != 0) {
      f["coverage_pct"] = 100.0 * static_cast<double>(explained) /
                          static_cast<double>(*model.Consumed);
    }
    const std::int64_t unaccounted = model.Unaccounted.value_or(0);
    f["unaccounted"] = unaccounted;
    f["unaccounted_h"] = cli::signedHuman(unaccounted);
    Sized(f, "consumed", *model.Consumed);
    cli::withTime(f, "consumed_at", model.ConsumedAt, now);
  }
  return f;
}

// The order of the checks matters: a rest entry gets its fixed label before the synthetic test
// could return an empty one. An entry whose root number is out of range, or whose node can't be
// read, is labelled from its path alone with flags 0.
std::string entryLabel(const report::TopEntry& e, const covering::Indexes& ix,
                       std::string_view home, std::string_view build_cache,
                       std::string_view module_cache) {
  if (e.Rest) return kRestLabel;
  if (e.Synthetic) return "";
  std::uint64_t flags = 0;
  if (e.Root >= 0 && static_cast<std::size_t>(e.Root) < ix.MergedRoots.size()) {
    const report::Root& root = ix.MergedRoots[static_cast<std::size_t>(e.Root)];
    if (auto dir = root.Index->Node(e.Node)) flags = dir->Flags;
  }
  return report::Label(e.Path, flags, home, build_cache, module_cache);
}

std::optional<report::Row> largestInside(const report::TopEntry& e,
                                         std::size_t position,
                                         const covering::Indexes& ix,
                                         std::string_view label) {
  // Positions count from 0, so 0 to 4 are the first five entries.
  if (position > 4 || e.Synthetic) return std::nullopt;
  // Only an entry without a label, or with this exact one, is looked into. The text must match
  // what entryLabel returns, or app-data folders would lose their inner row.
  if (!label.empty() && label != "app data and caches") return std::nullopt;
  if (e.Root < 0 || static_cast<std::size_t>(e.Root) >= ix.MergedRoots.size()) {
    return std::nullopt;
  }
  const report::Root& root = ix.MergedRoots[static_cast<std::size_t>(e.Root)];
  auto rows = report::Rows(*root.Index, e.Node, 3, 0);
  if (!rows) return std::nullopt;
  // Rows that aren't folders are passed over, and on a tie the earlier row stays. The pointer
  // refers into rows, so the result is copied out on return.
  const report::Row* best = nullptr;
  for (const report::Row& r : rows->Rows) {
    if (r.Kind != report::kDir) continue;
    if (best == nullptr || r.Exclusive > best->Exclusive) best = &r;
  }
  if (best == nullptr || best->Name.empty() || best->Exclusive == 0) {
    return std::nullopt;
  }
  return *best;
}

// Works only on the JSON object, so the line can't differ from the document's figures. The checks
// run from the least knowledge to the most: no forecast, disk full, not filling, and last the
// estimate with its rate.
std::string briefDiskLine(const nlohmann::json& disk) {
  std::string base = "Free space unknown";
  const std::string* avail = Text(disk, "avail_h");
  const std::string* capacity = Text(disk, "capacity_h");
  if (avail != nullptr) {
    base = fmt::format("{} free of {}", *avail,
                       capacity != nullptr ? *capacity : std::string());
  }
  const nlohmann::json* f = nullptr;
  if (auto it = disk.find("forecast"); it != disk.end() && it->is_object()) {
    f = &*it;
  }
  const std::string* window = f ? Text(*f, "primary_window") : nullptr;
  // A missing, non-numeric or zero sample count all mean there is nothing to base a forecast on.
  const bool no_samples = f == nullptr || !f->contains("samples") ||
                          !(*f)["samples"].is_number() ||
                          (*f)["samples"].get<double>() == 0;
  if (no_samples || window == nullptr || window->empty()) {
    return base + "; no fill forecast yet.";
  }
  const std::string* eta = Text(*f, "eta_full_h");
  // Tested before the filling flag, so a full disk is reported as full whatever that flag says.
  if (eta != nullptr && *eta == "now") return base + "; the disk is full.";
  if (!(f->contains("filling") && (*f)["filling"] == true)) {
    return base + "; not filling.";
  }
  // The short windows are named only when the reason is "fast"; a 1h window with another reason
  // still reads "today's rate".
  std::string rate = "today's rate";
  const std::string* reason = Text(*f, "primary_reason");
  if (reason != nullptr && *reason == "fast") {
    if (*window == "1h") rate = "the last hour's rate";
    if (*window == "6h") rate = "the last 6 hours' rate";
  }
  const std::string* confidence = Text(*f, "confidence");
  return fmt::format("{}; full in ~{} at {} ({} confidence).", base,
                     eta ? *eta : std::string(), rate,
                     confidence ? *confidence : std::string());
}

// Adds up to three of the largest entries to the disk line. Synthetic entries are skipped without
// using up a place, and with none left the disk line stands alone.
std::string briefHeadline(const nlohmann::json& disk,
                          const std::vector<report::TopEntry>& top,
                          std::string_view home) {
  std::string line = briefDiskLine(disk);
  std::vector<std::string> parts;
  for (const report::TopEntry& e : top) {
    if (parts.size() == 3) break;
    if (e.Synthetic) continue;
    parts.push_back(
        fmt::format("{} {}", status::homeTilde(cli::displayName(e.Path), home),
                    cli::human(e.Exclusive)));
  }
  if (parts.empty()) return line;
  return fmt::format("{} Largest: {}.", line, fmt::join(parts, ", "));
}

// Errors in opening the indexes, ranking the folders or building the ledger end the report. A
// missing index doesn't: the caller gets a document to print and finds the exit code in after.
Result<BriefReport> briefReport(const BriefOptions& opt) {
  auto stage = opt.stage ? opt.stage : briefStages(opt.start);
  auto start = status::reportStart(opt.base);
  if (!start) return std::unexpected(start.error());
  const cli::Time now = start->now;
  const std::string& store_dir = start->store_dir;
  const std::string& index_dir = start->index_dir;

  BriefReport out;
  // If the home folder can't be found, out.home stays empty and the report goes on.
  if (auto home = agent::HomeDir()) out.home = *home;
  nlohmann::json& doc = out.doc;
  doc["schema"] = "brevane.brief/1";
  cli::withTime(doc, "generated_at", now, now);
  doc["agent_full_disk_access"] = agent::AccessDoc(agent::AgentAccess(), now);

  auto opened = covering::openIndexes(index_dir);
  if (!opened) return std::unexpected(opened.error());
  // Shared so that a free-list task still running when an error returns
  // early keeps the indexes it reads alive.
  auto ix = std::make_shared<covering::Indexes>(std::move(*opened));
  stage("open indexes");

  const agent::VolumeRead cache = agent::ReadVolume(store_dir);
  const std::string build_cache = agent::VolumeCache::Text(cache.cache.gocache);
  const std::string module_cache =
      agent::VolumeCache::Text(cache.cache.gomodcache);

  // The free list's probes run beside every later stage.
  struct Task {
    report::FreeList result;
    std::optional<std::thread> thread;
  };
  // Shared by the probe thread and this function, so that the result has somewhere to go even if
  // this function returns first.
  auto task = std::make_shared<Task>();
  if (!ix->Outer.empty()) {
    auto cands =
        std::make_shared<report::FreeCandidates>(report::freeCandidates(
            ix->AllRoots, ix->OuterRoots, out.home, build_cache, module_cache));
    stage("free candidates");
    // The age is measured with RealNow and not with the report's now, which may be set to another
    // time and would give a meaningless budget.
    const nanoseconds deadline =
        briefDeadline(opt.deadline, std::chrono::duration_cast<nanoseconds>(
                                        cli::RealNow() - cli::processStart()));
    // Captures shared pointers and a copy of the probes, nothing by reference: a detached run can
    // outlive both opt and this call.
    auto run = [task, cands, ix, deadline, probes = opt.probes] {
      task->result =
          report::freeList(cands->Caches, cands->Probe, deadline, probes);
    };
    auto th = threads::Start("free list", run);
    if (th) {
      task->thread = std::move(*th);
    } else {
      // When no thread can be started the probes run right here. The report is then slower but has
      // the same content, and the later join is skipped.
      run();
    }
  }
  // Destroying a std::thread that is still joinable ends the program, so each early return after
  // this point needs the detach. After the normal join it does nothing.
  struct Joiner {
    std::shared_ptr<Task> task;
    ~Joiner() {
      // An early error return leaves the task to end on its own.
      if (task->thread && task->thread->joinable()) task->thread->detach();
    }
  } joiner{task};

  auto disk = BriefDisk(now, cache.cache);
  if (!disk) return std::unexpected(disk.error());
  doc["disk"] = disk->doc;
  stage("disk and forecast");

  // No probe thread exists on this path, because it is started only when there is an outer index.
  if (ix->Outer.empty()) {
    doc["headline"] = kNoIndexHeadline;
    doc["where"] = nlohmann::json::array();
    doc["free"] = nlohmann::json::array();
    doc["growth"] = nullptr;
    doc["freshness"] = shortFreshness();
    out.after = Error::Exit(3, Error("no index (run: brevane scan ~)"));
    return out;
  }

  std::vector<store::Entry> newest = ix->Outer;
  newest.insert(newest.end(), ix->Inner.begin(), ix->Inner.end());
  // The report is kept: the free list's cache rates compare the same
  // summaries as the growth member.
  const report::GrowthReport growth = report::computeGrowth(
      store_dir, newest, disk->data_uuid, "", opt.base, start->base, now);
  doc["growth"] = report::growthDoc(now, growth);
  out.growth_line = report::growthOneLine(growth);
  stage("growth");

  auto top = report::Top(ix->MergedRoots, report::Metric::kExclusive,
                         kWhereEntries, kWhereMin);
  if (!top) return std::unexpected(top.error());
  nlohmann::json where = nlohmann::json::array();
  for (std::size_t k = 0; k < top->size(); ++k) {
    const report::TopEntry& e = (*top)[k];
    nlohmann::json obj = report::topEntryJSON(e, ix->MergedRoots);
    const std::string label =
        entryLabel(e, *ix, out.home, build_cache, module_cache);
    obj["label"] = label;
    obj["largest_inside"] = nullptr;
    // The inner row goes into the document and, under the entry's position k, into out.inside, so
    // the text form can find it by the same position in out.top.
    if (auto row = largestInside(e, k, *ix, label)) {
      nlohmann::json li;
      li["path"] = cli::encodeName(fmt::format("{}/{}", e.Path, row->Name));
      Sized(li, "exclusive", row->Exclusive);
      obj["largest_inside"] = std::move(li);
      out.inside.emplace(k, *row);
    }
    where.push_back(std::move(obj));
  }
  doc["where"] = std::move(where);
  // Moved only after the loop, whose entries are references into top.
  out.top = std::move(*top);
  stage("where");

  // The next two calls read members already in the document: notIndexed needs carried, and fdaHint
  // needs agent_full_disk_access. Either one set later would be seen as null.
  doc["carried"] = status::briefCarried(*ix, now, cache.cache);
  doc["not_indexed"] = status::notIndexed(*ix, doc["carried"], cache.cache);
  doc["full_disk_access_hint"] =
      status::fdaHint(*ix, out.home, doc["agent_full_disk_access"]);
  auto model = status::newLedgerModel(*ix, index_dir, cache.cache);
  if (!model) return std::unexpected(model.error());
  doc["freshness"] = briefFreshness(*ix, store_dir, now, *model);
  stage("carried, not indexed, freshness");

  // Until this join the probe thread may still be writing task->result. With no thread the inline
  // run has already filled it.
  if (task->thread) task->thread->join();
  stage("wait for the safety checks");
  out.wins = std::move(task->result.Wins);
  out.unchecked = task->result.Unchecked;
  // The rates are set on the wins before WinDoc turns them into JSON; afterwards they would miss
  // the document.
  cacheRates rates(ix->AllRoots, growth);
  setCacheRates(out.wins, rates);
  nlohmann::json free = nlohmann::json::array();
  for (const report::Win& w : out.wins) free.push_back(WinDoc(w));
  doc["free"] = std::move(free);
  doc["free_unchecked"] = out.unchecked;
  doc["headline"] = briefHeadline(doc["disk"], out.top, out.home);
  return out;
}

}  // namespace brevane::brief
