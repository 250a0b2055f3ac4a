// Shared files of copied folders that must be looked at again: a hard
// link whose link count fell to 1 and a clone whose other copies are gone
// may now be plain files. Their folders are listed again, each within the
// folder timeout.
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "account/key.h"
#include "bridge/link_count.h"
#include "cli/duration.h"
#include "large/row.h"
#include "scan/bounded.h"
#include "scan/incremental.h"
#include "scan/list.h"
#include "scan/scan.h"

namespace brevane::scan {
namespace {

// A directory entry kept beyond the listing that read it, name included.
struct keptEntry {
  bridge::Record rec;
  std::string name;

  explicit keptEntry(const bridge::Record& e) : rec(e), name(e.NameText()) {}
  bridge::Record record() const {
    bridge::Record r = rec;
    r.Name = std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    return r;
  }
};

// Lets an abandoned listing stop calling back into a caller that has gone.
struct listGate {
  std::mutex mu;
  bool abandoned = false;
};

// Where the file's first extent lies on the disk: the clone id the listing
// gives a file whose blocks are all shared. A file that stopped being a
// clone keeps its blocks, so this still finds it by its old clone id,
// which the listing no longer reports. None when the file cannot be
// mapped or is no longer the file with that id.
std::optional<std::uint64_t> firstBlock(const std::string& path,
                                        std::uint64_t fileID) {
  const int fd =
      open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::uint64_t> out;
  struct stat st {};
  alignas(
      fiemap) unsigned char buf[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
  auto* fm = reinterpret_cast<fiemap*>(buf);
  fm->fm_length = FIEMAP_MAX_OFFSET;
  fm->fm_extent_count = 1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_ino) == fileID &&
      ioctl(fd, FS_IOC_FIEMAP, fm) == 0 && fm->fm_mapped_extents > 0) {
    out = fm->fm_extents[0].fe_physical;
  }
  close(fd);
  return out;
}

// Stored for a file whose listing gave no link count.
constexpr std::uint32_t kNoLinkCount = 0xFFFFFFFFu;

}  // namespace

Status incState::recheckFolders(std::vector<recheck>& rechecks) {
  std::sort(rechecks.begin(), rechecks.end(),
            [](const recheck& a, const recheck& b) {
              if (a.t != b.t) return a.t < b.t;
              if (a.o != b.o) return a.o < b.o;
              return a.pos < b.pos;
            });
  for (std::size_t i = 0; i < rechecks.size();) {
    std::size_t end = i;
    while (end < rechecks.size() && rechecks[end].t == rechecks[i].t) ++end;
    const std::span<const recheck> run(rechecks.data() + i, end - i);
    i = end;
    const tree::NodeID t = run.front().t;
    if (Status c = agg.ctx->Err(); !c) return c;
    stamp();

    std::unordered_set<fileKey, fileKeyHash> wantedLinks;
    std::unordered_set<std::uint64_t> wantedClones;
    std::unordered_set<std::uint64_t> cloneSizes;  // their logical sizes
    for (const recheck& r : run) {
      const bvx::IncRow& row = base->Inc.Rows[r.o];
      if (r.link) {
        wantedLinks.insert(fileKey{row.KeyA, row.KeyB});
        continue;
      }
      wantedClones.insert(row.KeyA);
      auto info = base->Index->SharedObject(r.o);
      if (!info) return Fail(info.error());
      cloneSizes.insert(info->Logical);
    }
    const std::string folder = pathOf(t);
    std::unordered_map<fileKey, keptEntry, fileKeyHash> links;
    std::unordered_map<std::uint64_t, keptEntry> clones;
    Status listed = listBounded(t, [&](const bridge::Record& e) -> Status {
      if (e.Kind != bridge::kKindFile) return {};
      if (const fileKey key{e.FileID, e.Crtime}; wantedLinks.contains(key)) {
        links.try_emplace(key, e);
      }
      if ((e.Valid & bridge::kValidCloneID) != 0) {
        if (wantedClones.contains(e.CloneID)) clones.try_emplace(e.CloneID, e);
      } else if (e.Alloc > 0 && cloneSizes.contains(e.Logical)) {
        auto first =
            firstBlock(folder + "/" + std::string(e.NameText()), e.FileID);
        if (first && wantedClones.contains(*first)) {
          clones.try_emplace(*first, e);
        }
      }
      return {};
    });
    if (!listed) return listed;

    for (const recheck& r : run) {
      const bvx::IncRow& row = base->Inc.Rows[r.o];
      std::optional<keptEntry> kept;
      if (r.link) {
        // One entry per file: a second name of a file with one link left
        // is a name gone without an event.
        if (auto it = links.find(fileKey{row.KeyA, row.KeyB});
            it != links.end()) {
          kept.emplace(std::move(it->second));
          links.erase(it);
        }
      } else if (auto it = clones.find(row.KeyA); it != clones.end()) {
        kept.emplace(it->second);
      }
      std::optional<bridge::Record> entry;
      if (kept) entry = kept->record();
      auto plain = plainFile(t, entry ? &*entry : nullptr);
      if (!plain) return Fail(plain.error());
      if (*plain) continue;
      if (r.link) {
        // Its link count read 1, yet the file has other links now: one was
        // made since, somewhere this scan may not have listed.
        return Fail(FullScanNeeded(
            fmt::format("a hard link in {} gained links again without an event",
                        pathOf(t))));
      }
      auto info = base->Index->SharedObject(r.o);
      if (!info) return Fail(info.error());
      if (Status st = readdRef(r.o, r.pos, t, info->Links); !st) return st;
    }
  }
  return {};
}

Result<bool> incState::plainFile(tree::NodeID t, const bridge::Record* e) {
  if (e == nullptr) {
    return Fail(FullScanNeeded(fmt::format(
        "a shared file in {} is gone without an event", pathOf(t))));
  }
  if (account::SharedKind(*e) != account::kNotShared) return false;
  tree::Tree& tr = *agg.tree;
  // Its count and naive bytes are in the copied figures already; the
  // folder is sealed, so its approximate mark is spread by hand.
  tr.AddDirect(t, e->Alloc, e->Logical);
  const account::ExclusiveSize excl = account::ExclusiveBytes(*e);
  tr.AddDirectExclusive(t, excl.Bytes);
  if (excl.Approx) tr.MarkApprox(t);
  if (e->Alloc >= agg.opt.LargeFileFloor &&
      (tr.Flags(t) & kFlagLargeIncomplete) == 0) {
    const large::Row row = large::fileRow(e->NameText(), e->Alloc, e->Logical,
                                          excl.Bytes, excl.Approx);
    auto added = agg.candidates->add(t, std::span<const large::Row>(&row, 1));
    if (!added) return Fail(added.error());
    if (!*added) agg.markLargeIncomplete(t);
  }
  return true;
}

Status incState::listBounded(
    tree::NodeID t, const std::function<Status(const bridge::Record&)>& fn) {
  ++agg.stats.Relisted;
  const std::string path = pathOf(t);
  const Duration bound = agg.opt.DirTimeout;  // its default filled
  // The listing may outlive this call when it times out: it gets its own
  // copies, and calls fn only while the caller still waits.
  auto gate = std::make_shared<listGate>();
  const auto* call = &fn;
  Status st =
      Bounded(bound, path,
              [gate, call, path, ctx = agg.ctx, spill = agg.opt.SpillDir,
               before = agg.opt.beforeOpen]() -> Status {
                if (before) before(path);
                return ListDir(*ctx, path, spill,
                               [gate, call](const bridge::Record& e) -> Status {
                                 std::lock_guard lock(gate->mu);
                                 if (gate->abandoned) return Fail("abandoned");
                                 return (*call)(e);
                               });
              });
  if (st || !st.error().Is(ErrNoAnswer())) return st;
  {
    std::lock_guard lock(gate->mu);
    gate->abandoned = true;
  }
  const std::string waited = cli::FormatDuration(bound);
  agg.opt.logf(fmt::format(
      "brevane: {}: no answer for {} while reading a shared file; scanning "
      "in full",
      path, waited));
  return Fail(
      FullScanNeeded(fmt::format("{} didn't answer for {}", path, waited)));
}

Result<std::uint32_t> incState::linkCount(std::uint64_t fileID,
                                          std::int64_t crtime, tree::NodeID t) {
  const Duration bound = agg.opt.DirTimeout;  // its default filled
  auto read = BoundedValue<std::uint32_t>(
      bound, "link count",
      [reader = linkCountReader, root = agg.opt.Root, fileID, crtime] {
        return reader(root, fileID, crtime);
      });
  if (read) return read;
  if (read.error().Is(ErrNoAnswer())) {
    return Fail(
        ErrNoAnswer().Retext("no answer for " + cli::FormatDuration(bound)));
  }
  if (!read.error().Is(bridge::ErrNoLookupByID())) return read;

  // The system cannot find a file by its id: the copied folder had no
  // event, so its entries are the ones the previous index saw, and the
  // file's entry there tells its link count.
  auto known = linkCounts_.find(t);
  if (known == linkCounts_.end()) {
    std::unordered_map<fileKey, fileSeen, fileKeyHash> counts;
    Status st = listBounded(t, [&](const bridge::Record& e) -> Status {
      if (e.Kind != bridge::kKindFile) return {};
      const bool valid = (e.Valid & bridge::kValidLinkCount) != 0;
      counts[fileKey{e.FileID, e.Crtime}] =
          fileSeen{valid ? e.LinkCount : kNoLinkCount, e.Alloc, e.Logical};
      return {};
    });
    if (!st) return Fail(st.error());
    known = linkCounts_.emplace(t, std::move(counts)).first;
  }
  auto it = known->second.find(fileKey{fileID, crtime});
  if (it == known->second.end()) return 0u;
  if (it->second.links == kNoLinkCount) {
    return Fail("the listing gave no link count");
  }
  return it->second.links;
}

Status incState::sameSize(std::uint32_t o, tree::NodeID n) {
  auto folder = linkCounts_.find(n);
  if (folder == linkCounts_.end()) return {};  // read by id: sizes unseen
  const bvx::IncRow& row = base->Inc.Rows[o];
  auto it = folder->second.find(fileKey{row.KeyA, row.KeyB});
  if (it == folder->second.end()) return {};
  auto info = base->Index->SharedObject(o);
  if (!info) return Fail(info.error());
  if (it->second.alloc == info->Alloc && it->second.logical == info->Logical) {
    return {};
  }
  return Fail(FullScanNeeded(fmt::format(
      "a hard link in {} changed size without an event", pathOf(n))));
}

}  // namespace brevane::scan
