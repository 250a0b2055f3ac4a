#include "scan/write_index.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bvx/inc.h"
#include "bvx/reader.h"
#include "bvx/shared.h"
#include "bvx/shared_writer.h"
#include "bvx/writer.h"
#include "files/fd.h"
#include "files/temp_file.h"
#include "scan/build.h"
#include "scan/index_refs.h"
#include "scan/stats_doc.h"
#include "scan/writemark.h"

namespace brevane::scan {
namespace {

using Clock = std::chrono::steady_clock;

// Below this much free heap a trim gains nothing worth its cost: it hands
// back pages (a TLB flush on every core the walk ran on) that the next
// phase faults in again one by one.
constexpr std::size_t kTrimFloor = std::size_t{32} << 20;

// Hands memory the allocator no longer uses back to the system, when there
// is enough of it to matter (a large walk's freed tables).
void ReleaseFreeMemory() {
  if (::mallinfo2().fordblks < kTrimFloor) return;
  ::malloc_trim(0);
}

// Removes what a write made unless it was published in full.
class Publication {
 public:
  explicit Publication(std::string pending) : pending_(std::move(pending)) {}
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;
  ~Publication() {
    if (done_) return;
    ::unlink(pending_.c_str());
    ::unlink(bvx::SharedPath(pending_).c_str());
    ::unlink(bvx::IncPath(pending_).c_str());
    for (const std::string& p : published_) ::unlink(p.c_str());
  }

  // Renames from onto to; a published side file is removed again should
  // the write fail later.
  Status Move(const std::string& from, const std::string& to, bool side) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return FailErrno(errno, fmt::format("publish {}", to));
    }
    if (side) published_.push_back(to);
    return {};
  }
  void Done() { done_ = true; }

 private:
  std::string pending_;
  std::vector<std::string> published_;
  bool done_ = false;
};

// The index file opened for its sync, its pages already on their way to
// the disk.
Result<files::Fd> startIndexSync(const std::string& path) {
  files::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return FailErrno(errno, "sync " + path);
  // Only a head start: should it fail, the sync does the whole work.
  (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  return fd;
}

Status finishIndexSync(const files::Fd& fd, const std::string& path) {
  if (::fsync(fd.get()) != 0) return FailErrno(errno, "sync " + path);
  return {};
}

std::uint32_t ObjectFlags(const account::Object& o) {
  std::uint32_t flags =
      o.Kind == account::kClone ? bvx::kObjectClone : bvx::kObjectHardLink;
  if (o.Approx()) flags |= bvx::kObjectApprox;
  return flags;
}

std::unordered_map<std::uint32_t, std::uint32_t> timedOutIDs(
    const IndexInput& in) {
  std::unordered_map<std::uint32_t, std::uint32_t> out;
  if (in.timedOut == nullptr) return out;
  for (const auto& [node, count] : *in.timedOut) {
    out[in.tree->Scratch(node)] = count;
  }
  return out;
}

// Steps 10 to 15: the index file under its pending name.
Status WriteBvx(const IndexInput& in, const std::vector<tree::NodeID>& order,
                const std::string& pending, const bvx::Meta& meta,
                StatsDocument& doc) {
  Stats& stats = *in.stats;
  auto writer = bvx::Writer::Create(pending, meta);
  if (!writer) return std::unexpected(writer.error());
  writer->LeaveSyncToCaller();
  if (in.unread != nullptr) in.unread->clear();
  bvx::NodeID id = 0;
  Status added = eachDirectory(in, order, [&](const bvx::Dir& dir) {
    if (in.unread != nullptr && id != 0 && (dir.Flags & bvx::kFlagsUnread)) {
      in.unread->push_back(id);
    }
    // The tree numbers its names already: the writer finds a name it met
    // by that number instead of hashing it again.
    return writer->Add(dir, in.tree->NameKey(order[id++]));
  });
  if (!added) return added;
  MarkWrites("bvx-rows");
  auto spool = writer->SpoolBytes();
  if (!spool) return std::unexpected(spool.error());
  stats.IndexSpoolBytes = *spool;

  auto refs = in.table->References();
  if (!refs) return std::unexpected(refs.error());
  stats.RefsPath = refsPath(*refs, in.refsSpillThreshold);

  writer->SetStats(doc.Finish(stats));
  const auto encode_start = Clock::now();
  if (auto st = writer->Close(); !st) return st;
  stats.IndexEncodeTime = Clock::now() - encode_start;
  MarkWrites("bvx-publish");
  ReleaseFreeMemory();
  return {};
}

Result<std::uint32_t> IndexID(const std::string& pending) {
  auto index = bvx::Index::Open(pending);
  if (!index) return std::unexpected(index.error());
  const std::uint32_t id = index->ID();
  if (auto st = index->Close(); !st) return std::unexpected(st.error());
  return id;
}

// Steps 17 to 22: the shared objects, the sidecar and the references.
// Returns whether a sidecar was written.
Result<bool> WriteShared(const IndexInput& in, const std::string& pending,
                         std::uint32_t index_id) {
  const tree::Tree& t = *in.tree;
  account::Table& table = *in.table;
  const Options& opt = *in.opt;
  auto sw = bvx::NewSharedWriter(pending, index_id);
  if (!sw) return std::unexpected(sw.error());

  std::vector<std::uint32_t> numbers(table.ObjectCount(), 0);
  const bool sidecar = opt.FSEventID != 0;
  bvx::Inc inc;
  if (sidecar) inc.Rows.reserve(table.ObjectCount());
  std::uint32_t k = 0;
  auto st = table.SortedObjects([&](const account::Object& o) -> Status {
    if (o.ID >= numbers.size()) return Fail("scan: object out of range");
    numbers[o.ID] = k;
    if (sidecar) {
      inc.Rows.push_back(incRow(o));
      if (o.Alloc >= opt.LargeFileFloor) {
        std::string name = o.Owner.Name;
        if (name.empty() && in.ownerName) name = in.ownerName(o.Key, o.Kind);
        if (!name.empty()) inc.Names[k] = std::move(name);
      }
    }
    ++k;
    return (*sw)->AddObject(o.Alloc, o.Logical, t.Scratch(o.Owner.Dir), o.Refs,
                            o.LinkCount, ObjectFlags(o));
  });
  if (!st) return std::unexpected(st.error());
  MarkWrites("bvs-objects");

  bool wrote_inc = false;
  if (sidecar) {
    inc.EventID = opt.FSEventID;
    inc.UUID = opt.FSEventsUUID;
    inc.RootDev = in.rootDev;
    inc.RootIno = in.rootIno;
    inc.RootCtime = in.rootCtime;
    inc.TimedOut = timedOutIDs(in);
    if (auto w = bvx::WriteInc(pending, index_id, inc); !w) {
      opt.logf(fmt::format(
          "brevane: {}: no incremental-scan sidecar ({}); the next scan is "
          "full",
          pending, w.error().message()));
    } else {
      wrote_inc = true;
    }
    inc = bvx::Inc{};
  }
  MarkWrites("bvi");

  auto refs = table.References();
  if (!refs) return std::unexpected(refs.error());
  if (*refs > in.refsSpillThreshold) {
    st = addRefsSpilled(table, t, numbers,
                        opt.SpillDir.empty() ? DefaultSpillDir() : opt.SpillDir,
                        **sw);
  } else {
    st = addRefs(table, t, numbers, **sw);
  }
  if (!st) return std::unexpected(st.error());
  MarkWrites("refs");
  if (auto c = (*sw)->Close(); !c) return std::unexpected(c.error());
  MarkWrites("bvs-close");
  return wrote_inc;
}

}  // namespace

std::string rowsPath(const account::Table& table) {
  const std::uint64_t capacity = table.MemoryRows();
  if (capacity > 0) {
    return table.ObjectCount() > capacity ? "split" : "memory";
  }
  return table.Budgeted() ? "spill" : "file";
}

std::string PendingPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string base =
      slash == std::string::npos ? path : path.substr(slash + 1);
  return files::DirName(path) + "/." + base;
}

Status WriteIndex(const IndexInput& in, const std::string& path,
                  bvx::Meta meta) {
  const auto start = Clock::now();
  if (in.table == nullptr || in.candidates == nullptr || in.tree == nullptr) {
    return Fail("scan result is closed");
  }
  if (in.stats == nullptr || in.opt == nullptr) {
    return Fail("scan: index input without statistics or options");
  }
  const std::string pending = PendingPath(path);
  Publication publication(pending);
  struct Restore {
    std::function<void()> fn;
    ~Restore() { fn(); }
  } restore{in.opt->memorySettings()};

  tree::Tree& t = *in.tree;
  account::Table& table = *in.table;
  Stats& stats = *in.stats;
  const Options& opt = *in.opt;

  if (table.ObjectCount() > 0) stats.RowsPath = rowsPath(table);
  if (table.MemoryRows() > 0) {
    if (auto st = table.SpillRows(); !st) return st;
    ReleaseFreeMemory();
  }

  meta.LargeDivisor = opt.LargeDivisor;
  meta.FileCoveragePct = opt.FileCoveragePct;
  meta.LargeFileFloor = opt.LargeFileFloor;

  const std::vector<tree::NodeID> order = numberNodes(t, in.root);
  MarkWrites("build-order");
  stats.Wumps = wumps(t);

  auto doc = StatsDocument::Start(meta.Stats);
  if (!doc) return std::unexpected(doc.error());
  doc->SetIncomplete(in.incomplete);
  doc->SetWumps(stats.Wumps);

  if (meta.Root.empty()) meta.Root = std::string(t.Name(in.root));
  if (meta.Created == 0) {
    meta.Created = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  }

  if (auto st = WriteBvx(in, order, pending, meta, *doc); !st) return st;
  // The index file's pages set off for the disk now, without a wait: their
  // blocks are then placed before the .bvs is synced, so that sync's
  // journal commit carries both files and the index's own sync, after it,
  // has little left to wait for. Synced side by side from the start (the
  // index on a thread of its own), the two files took a commit each, one
  // after the other.
  auto index_sync = startIndexSync(pending);
  if (!index_sync) return std::unexpected(index_sync.error());
  auto id = IndexID(pending);
  if (!id) return std::unexpected(id.error());
  auto wrote_inc = WriteShared(in, pending, *id);
  if (!wrote_inc) return std::unexpected(wrote_inc.error());
  if (Status st = finishIndexSync(*index_sync, pending); !st) return st;

  auto st =
      publication.Move(bvx::SharedPath(pending), bvx::SharedPath(path), true);
  if (st && *wrote_inc) {
    st = publication.Move(bvx::IncPath(pending), bvx::IncPath(path), true);
  }
  if (st) st = publication.Move(pending, path, false);
  if (!st) return st;
  publication.Done();
  stats.IndexBuildTime = Clock::now() - start;
  return {};
}

IndexInput indexInput(ScanResult& r) {
  IndexInput in;
  in.tree = r.Tree.get();
  in.root = r.Root;
  in.rootDev = r.RootID.Dev;
  in.rootIno = r.RootID.Ino;
  in.rootCtime = r.RootCtime;
  in.stats = &r.Stats;
  in.incomplete = &r.Incomplete;
  in.table = r.shared.get();
  in.candidates = r.candidates.get();
  in.opt = &r.opt;
  in.ownerName = [&r](const account::Key& key, std::uint8_t kind) {
    auto it = r.ownerNames.find(objectKey{key, kind});
    return it == r.ownerNames.end() ? std::string() : it->second;
  };
  in.timedOut = &r.timedOut;
  return in;
}

Status WriteIndex(ScanResult& r, const std::string& path, bvx::Meta meta) {
  return WriteIndex(indexInput(r), path, std::move(meta));
}

}  // namespace brevane::scan
