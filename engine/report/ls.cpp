/*
 * Builds and renders the listing of one folder. listLive first copies what the index knows of the
 * folder and its children, then hands the live part to runListing, which starts a thread and waits
 * on it. On that thread listFolder stages the records and replays them through take, which fills
 * the shared totals, heap and folder rows. The watcher reads those results only after seeing done
 * under the mutex; a beat that stays too old ends the wait instead. listLive then makes the rows
 * and sorts them, and lsJSON and lsText render the finished document.
 */
#include "report/ls.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>
#include <unordered_map>

#include "bridge/batch.h"
#include "bridge/policy.h"
#include "bridge/record.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "cli/time.h"
#include "scan/context.h"
#include "scan/list.h"
#include "scan/options.h"
#include "sched/job.h"
#include "threads/start.h"

namespace brevane::report {

namespace {

using LsClock = std::chrono::steady_clock;

// What the index says of one subfolder.
struct knownDir {
  // listLive fills this by position, so the field order must match its initializer.
  std::uint64_t naive = 0, logical = 0, attributed = 0, exclusive = 0,
                files = 0;
};

// Ranks a file above another: more bytes, or as many with a smaller name.
// The heap's top is then the file every other outranks: the smallest, and
// of equal sizes the largest name.
struct outranks {
  // With 8192 "a", 4096 "b" and 4096 "c" held, "c" is on top and is the first to go.
  bool operator()(const liveFile& a, const liveFile& b) const {
    if (a.alloc != b.alloc) return a.alloc > b.alloc;
    return a.name < b.name;
  }
};

// Everything the listing gathers; touched by the listing thread only until
// it reports done.
struct gathered {
  std::priority_queue<liveFile, std::vector<liveFile>, outranks> heap;
  // These count files the heap has dropped too, which lets listLive get the remainder by
  // subtraction.
  std::uint64_t directAlloc = 0, directLogical = 0, directCount = 0;
  std::int64_t errors = 0;
  std::vector<lsRow> dirs;
};

// The clone fields count only when both of their valid bits are set; otherwise, or when they show
// no full sharing, the link count decides.
bool sharedFile(const bridge::Record& r) {
  constexpr std::uint32_t kClone =
      bridge::kValidCloneID | bridge::kValidExtFlags;
  if ((r.Valid & kClone) == kClone && r.CloneID != 0 &&
      (r.ExtFlags & bridge::kExtSharesAllBlocks) != 0) {
    return true;
  }
  return (r.Valid & bridge::kValidLinkCount) != 0 && r.LinkCount > 1;
}

void take(gathered& g, const bridge::Record& r,
          const std::unordered_map<std::string, knownDir>& known) {
  // An unreadable entry adds to the error count alone, so it changes no total and gets no row.
  if (r.Err != 0 || (r.Valid & bridge::kValidIdentity) == 0) {
    ++g.errors;
    return;
  }
  const std::string_view name = r.NameText();
  if (r.Kind == bridge::kKindDir) {
    lsRow row;
    row.Kind = "dir";
    row.Name = std::string(name);
    row.label = cli::displayName(name) + "/";
    // The lookup uses the raw name bytes, not the label. A subfolder the index lacks keeps its
    // sizes empty, which later shows as "?" and sorts last.
    if (auto it = known.find(row.Name); it != known.end()) {
      row.Naive = it->second.naive;
      row.Logical = it->second.logical;
      row.Attributed = it->second.attributed;
      row.Exclusive = it->second.exclusive;
      row.Files = it->second.files;
    }
    g.dirs.push_back(std::move(row));
    return;
  }
  // The totals are added before the heap may turn the file away; after the early return below they
  // would miss it.
  g.directAlloc += r.Alloc;
  g.directLogical += r.Logical;
  ++g.directCount;
  // A full heap admits a file only if it outranks the top. With 4096 "f0999" on top, 4096 "f1500"
  // is dropped while 4096 "f0500" takes its place.
  if (g.heap.size() >= kLsMaxFiles) {
    const liveFile& top = g.heap.top();
    if (r.Alloc < top.alloc || (r.Alloc == top.alloc && !(name < top.name))) {
      return;
    }
    g.heap.pop();
  }
  g.heap.push({std::string(name), r.Alloc, r.Logical, sharedFile(r)});
}

// The scanner's lister over one folder, with a beat the watcher reads.
Status listFolder(const scan::Context& ctx, const std::string& path,
                  const std::string& staging, std::atomic<std::int64_t>& beat,
                  const std::function<Status(const bridge::Record&)>& fn) {
  // Relaxed order is enough because the beat is just a timestamp; the results themselves are
  // handed over under the mutex.
  auto pulse = [&beat] {
    beat.store(LsClock::now().time_since_epoch().count(),
               std::memory_order_relaxed);
  };
  if (Status st = bridge::DisableDatalessMaterialization(); !st) {
    return Fail(st.error().Wrap("disable dataless materialization"));
  }
  struct stat st {};
  // lstat does not follow a final symbolic link, so a link to a folder fails with ENOTDIR below.
  if (::lstat(path.c_str(), &st) != 0) {
    return FailErrno(errno, "lstat " + path);
  }
  if (!S_ISDIR(st.st_mode)) return FailErrno(ENOTDIR, path);
  bridge::Batch batch = bridge::NewBatch(scan::kDefaultBufSize);
  scan::Options opt;
  opt.SpillDir = staging;
  opt.onProgress = pulse;
  sched::Job job{0, path, static_cast<std::uint64_t>(st.st_dev),
                 static_cast<std::uint64_t>(st.st_ino)};
  scan::listingResult r =
      scan::listOne(ctx, batch, 0, job, /*checkDuplicates=*/true, opt);
  if (r.err) return Fail(*r.err);
  if (!r.staged) return {};
  std::uint64_t n = 0;
  Status out = r.staged->each([&](const bridge::Record& rec) -> Status {
    // Replaying a long staged listing must also beat, at records 4096, 8192 and so on, or the
    // watcher could take it for silence.
    if (++n % 4096 == 0) pulse();
    return fn(rec);
  });
  // Closed before returning, whether the replay succeeded or stopped on an error.
  r.staged->close();
  return out;
}

// The listing on its own thread, watched for silence. Shared with the
// thread, which may outlive a watcher that gave up on it.
struct listing {
  // mu guards done and result. The beat is atomic because the listing thread stores it without
  // taking mu.
  std::shared_ptr<scan::Context> ctx = scan::Context::WithCancel(nullptr);
  std::atomic<std::int64_t> beat{0};
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Status result;
  gathered g;
  std::unordered_map<std::string, knownDir> known;
};

Result<std::shared_ptr<listing>> runListing(
    const std::string& folder, const std::string& staging,
    std::unordered_map<std::string, knownDir> known, const lsOptions& opt) {
  auto l = std::make_shared<listing>();
  l->known = std::move(known);
  // Seeded before the thread starts, so silence is measured from here; a beat left at zero could
  // look like a long silence at once.
  l->beat = LsClock::now().time_since_epoch().count();
  // The lambda owns copies of the strings and a share of the listing, since the caller's
  // references may be gone while the thread still runs.
  Status started = threads::Detach(
      "ls lister", [l, folder, staging, before = opt.beforeList] {
        if (before) before();
        Status st = listFolder(*l->ctx, folder, staging, l->beat,
                               [&](const bridge::Record& r) -> Status {
                                 take(l->g, r, l->known);
                                 return {};
                               });
        // Setting done under the lock also publishes the earlier, unlocked writes to g to the
        // watcher that sees it.
        std::lock_guard lock(l->mu);
        l->result = std::move(st);
        l->done = true;
        l->cv.notify_all();
      });
  if (!started) return std::unexpected(started.error());
  std::unique_lock lock(l->mu);
  // Waking at the shorter of the two keeps small limits prompt: a 50 ms limit is polled every 50
  // ms, the default 60 s every 200 ms.
  const auto poll = std::min<std::chrono::nanoseconds>(
      opt.silence, std::chrono::milliseconds(200));
  // done is tested under the lock before the first wait, so a thread that finished early is not
  // missed.
  while (!l->done) {
    l->cv.wait_for(lock, poll);
    if (l->done) break;
    const LsClock::time_point last{LsClock::duration(l->beat.load())};
    // Gives up without joining: cancelling is a request, and a hung thread may never see it. Its
    // own share keeps the listing alive after this return.
    if (LsClock::now() - last > opt.silence) {
      l->ctx->Cancel();
      return Fail(scan::TimedOut(opt.silence).Wrap(folder));
    }
  }
  if (!l->result) return std::unexpected(l->result.error());
  return l;
}

// Creates path and every missing folder above it, mode 0700.
Status makeFolders(const std::string& path) {
  // Tries each prefix that ends before a slash, then the whole path: "/a/b" makes "/a" at 2 and
  // "/a/b" at 4. Starting at 1 skips the leading slash, and EEXIST lets existing folders pass.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return FailErrno(errno, "mkdir " + part);
    }
  }
  return {};
}

std::string countText(std::uint64_t n, std::string_view unit) {
  if (n == 1) return fmt::format("1 {}", unit);
  return fmt::format("{} {}s", n, unit);
}

}  // namespace

Result<lsDoc> listLive(const std::string& staging, const std::string& folder,
                       const lsKnown& known, const lsOptions& opt) {
  lsDoc doc;
  doc.Path = folder;
  std::optional<bvx::Dir> self;
  std::unordered_map<std::string, knownDir> children;
  // Without an index or a node the optional fields stay empty, and no subfolder gets sizes.
  if (known.index != nullptr && known.node >= 0) {
    const auto node = static_cast<bvx::NodeID>(known.node);
    auto d = known.index->Node(node);
    if (!d) return std::unexpected(d.error());
    self = *d;
    doc.Index = known.entry.Path;
    const auto whole =
        std::chrono::floor<std::chrono::seconds>(known.entry.Created);
    doc.IndexedAt = cli::FormatRFC3339Nano(whole, cli::LocalOffset(whole));
    doc.SubtreeAttributed = d->Sub.Alloc;
    Status visited = known.index->VisitChildren(node, [&](bvx::NodeID,
                                                          const bvx::Dir& c) {
      children[std::string(reinterpret_cast<const char*>(c.Name.data()),
                           c.Name.size())] = {
          c.SubNaive, c.Sub.Logical, c.Sub.Alloc, c.SubExclusive, c.Sub.Files};
      return true;
    });
    if (!visited) return std::unexpected(visited.error());
  }

  if (Status made = makeFolders(staging); !made) {
    return std::unexpected(made.error());
  }
  auto l = runListing(folder, staging, std::move(children), opt);
  if (!l) return std::unexpected(l.error());
  // No lock is needed here: runListing returned after seeing done, and the thread does not touch g
  // after setting it.
  gathered& g = (*l)->g;

  doc.DirectNaive = g.directAlloc;
  doc.Errors = g.errors;
  // The subtree size from the index sets the scale when known; otherwise the live direct files do.
  const std::uint64_t total = self ? self->Sub.Alloc : g.directAlloc;
  // A thousandth of the total, rounded up without a sum that could overflow: 8,192,000 gives 8192,
  // and 1001 gives 2. The floor of 1 keeps files without allocated bytes out of rows of their own.
  doc.Threshold =
      std::max<std::uint64_t>(total / 1000 + (total % 1000 != 0), 1);

  // Starts from the full totals and loses each file that gets a row. A file the heap dropped is
  // never subtracted, so it stays in the remainder whatever its size.
  std::uint64_t restAlloc = g.directAlloc, restLogical = g.directLogical,
                restCount = g.directCount;
  while (!g.heap.empty()) {
    const liveFile& f = g.heap.top();
    if (f.alloc >= doc.Threshold) {
      lsRow row;
      row.Kind = "file";
      row.Name = f.name;
      row.Naive = f.alloc;
      row.Logical = f.logical;
      row.Files = 1;
      row.Shared = f.shared;
      row.label = cli::displayName(f.name) + (f.shared ? " *" : "");
      restAlloc -= f.alloc;
      restLogical -= f.logical;
      --restCount;
      doc.Rows.push_back(std::move(row));
    }
    // f refers to the heap's top, so the pop must come after its last use.
    g.heap.pop();
  }
  // The count decides, not the bytes, so a folder of empty files still gets this row.
  if (restCount != 0) {
    lsRow row;
    row.Kind = "other";
    row.Name = "other files";
    row.Naive = restAlloc;
    row.Logical = restLogical;
    row.Files = restCount;
    row.label = fmt::format("other files ({})", countText(restCount, "file"));
    doc.Rows.push_back(std::move(row));
  }
  // The folder's own size comes from the index alone, so there is no such row without one.
  if (self && self->OwnAlloc != 0) {
    lsRow row;
    row.Kind = "self";
    row.Name = "(this directory)";
    row.Naive = self->OwnAlloc;
    row.label = "(this directory)";
    doc.Rows.push_back(std::move(row));
  }
  for (lsRow& d : g.dirs) doc.Rows.push_back(std::move(d));
  // Sized rows come first, the largest leading, then equal sizes by label. The heap yields its
  // smallest file first, so the order made above does not matter.
  std::stable_sort(doc.Rows.begin(), doc.Rows.end(),
                   [](const lsRow& a, const lsRow& b) {
                     if (a.Naive.has_value() != b.Naive.has_value()) {
                       return a.Naive.has_value();
                     }
                     // Both rows have a size or neither does by now, so testing a alone covers b.
                     if (a.Naive && *a.Naive != *b.Naive) {
                       return *a.Naive > *b.Naive;
                     }
                     return a.label < b.label;
                   });
  return doc;
}

// Unknown index fields are written as null so their keys stay present, while errors appears only
// when nonzero. No rows gives null, not an empty array.
nlohmann::ordered_json lsJSON(const lsDoc& doc) {
  using nlohmann::ordered_json;
  ordered_json o = ordered_json::object();
  o["path"] = doc.Path;
  o["index"] = doc.Index ? ordered_json(*doc.Index) : ordered_json(nullptr);
  o["indexed_at"] =
      doc.IndexedAt ? ordered_json(*doc.IndexedAt) : ordered_json(nullptr);
  o["subtree_attributed"] = doc.SubtreeAttributed
                                ? ordered_json(*doc.SubtreeAttributed)
                                : ordered_json(nullptr);
  o["direct_naive"] = doc.DirectNaive;
  o["threshold"] = doc.Threshold;
  if (doc.Errors != 0) o["errors"] = doc.Errors;
  if (doc.Rows.empty()) {
    o["rows"] = nullptr;
    return o;
  }
  ordered_json rows = ordered_json::array();
  for (const lsRow& r : doc.Rows) {
    ordered_json row = ordered_json::object();
    row["kind"] = r.Kind;
    // JSON text must be valid Unicode, so a name that does not come back as a string is written as
    // an object holding base64.
    const nlohmann::json name = cli::encodeName(r.Name);
    row["name"] = name.is_string()
                      ? ordered_json(name.get<std::string>())
                      : ordered_json{{"b64", name["b64"].get<std::string>()}};
    row["naive"] = r.Naive ? ordered_json(*r.Naive) : ordered_json(nullptr);
    // These test presence, not value: a known size of 0 is written, an unknown one is left out.
    if (r.Logical) row["logical"] = *r.Logical;
    if (r.Attributed) row["attributed"] = *r.Attributed;
    if (r.Exclusive) row["exclusive"] = *r.Exclusive;
    if (r.Files != 0) row["files"] = r.Files;
    if (r.Shared) row["shared"] = true;
    rows.push_back(std::move(row));
  }
  o["rows"] = std::move(rows);
  return o;
}

std::string lsText(const lsDoc& doc) {
  std::string known = "no index";
  // Both values are needed for the heading; with either missing it says "no index".
  if (doc.IndexedAt && doc.SubtreeAttributed) {
    known = fmt::format("index {}, subtree {} attributed", *doc.IndexedAt,
                        cli::human(*doc.SubtreeAttributed));
  }
  std::string text =
      fmt::format("{}  live listing ({})\n", cli::displayName(doc.Path), known);
  bool shared = false;
  for (const lsRow& r : doc.Rows) {
    text += fmt::format("{:>10}  {}\n", r.Naive ? cli::human(*r.Naive) : "?",
                        r.label);
    shared = shared || r.Shared;
  }
  if (shared) {
    text += "* clone or hard link: the live size counts every reference\n";
  }
  return text;
}

}  // namespace brevane::report
