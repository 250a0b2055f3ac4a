// Helpers for tests and benchmarks of incremental rescans: a generated
// folder tree, a scan saved as an index, an index flattened by path so that
// two scans of the same tree can be compared record for record, and the
// event history put in place of the real one for a while.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/events.h"
#include "bvx/inc.h"
#include "bvx/reader.h"
#include "bvx/shared.h"
#include "bvx/types.h"
#include "errors/error.h"
#include "scan/incremental_base.h"
#include "scan/scan.h"
#include "scan/write_index.h"

namespace brevane::scan::testing {

// ---- making trees ----

// Writes a file of real (not sparse) bytes; false on any failure.
inline bool WriteBytes(const std::string& path, std::uint64_t bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  static const std::string chunk(64 << 10, 'b');
  bool ok = true;
  for (std::uint64_t done = 0; ok && done < bytes;) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(chunk.size(), bytes - done));
    ok = write(fd, chunk.data(), n) == static_cast<ssize_t>(n);
    done += n;
  }
  return close(fd) == 0 && ok;
}

inline bool MakeDir(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0;
}

// root/g000 .. (groups) / d000 .. (folders per group) / f00 .. (files):
// groups × (folders + 1) folders and groups × folders × files files below
// root. Only each folder's f00 holds bytes (up to 4,000), so that a big
// tree stays small on disk. False on any failure.
inline bool MakeWideTree(const std::string& root, int groups, int folders,
                         int files) {
  if (!MakeDir(root)) return false;
  char name[32];
  for (int g = 0; g < groups; ++g) {
    std::snprintf(name, sizeof name, "/g%03d", g);
    const std::string group = root + name;
    if (!MakeDir(group)) return false;
    for (int d = 0; d < folders; ++d) {
      std::snprintf(name, sizeof name, "/d%03d", d);
      const std::string dir = group + name;
      if (!MakeDir(dir)) return false;
      for (int f = 0; f < files; ++f) {
        std::snprintf(name, sizeof name, "/f%02d", f);
        const std::uint64_t bytes =
            f == 0 ? static_cast<std::uint64_t>((g * 131 + d * 7) % 4000 + 1)
                   : 0;
        if (!WriteBytes(dir + name, bytes)) return false;
      }
    }
  }
  return true;
}

// The large-file floor that makes the sample tree's large files matter.
inline constexpr std::uint64_t kSampleLargeFloor = 64 << 10;

// A tree of 276 folders and about 2,450 files under root (which must not
// exist): a wide folder, a chain 40 deep, and p0..p7/q0..q3/r0..r5 with
// files in every r and q; hard links in one folder, across two and across
// three folders, a large one across folders; a few large files. The paths
// that tests change are named in the comments below.
inline bool MakeSampleTree(const std::string& root) {
  auto file = [&](const std::string& rel, std::uint64_t bytes) {
    return WriteBytes(root + "/" + rel, bytes);
  };
  auto hardLink = [&](const std::string& from, const std::string& to) {
    return link((root + "/" + from).c_str(), (root + "/" + to).c_str()) == 0;
  };
  if (!MakeDir(root)) return false;
  for (int i = 0; i < 10; ++i) {
    if (!file("t" + std::to_string(i), 100u * i)) return false;
  }
  // wide: 400 small files and wide/bigw (300 KiB).
  if (!MakeDir(root + "/wide")) return false;
  for (int i = 0; i < 400; ++i) {
    if (!file("wide/w" + std::to_string(i), (i * 97u) % 7000)) return false;
  }
  if (!file("wide/bigw", 300 << 10)) return false;
  // deep: deep/L0/L1/.../L39, each with a file f; deep/L0/.../L20/big.
  std::string deep = "deep";
  if (!MakeDir(root + "/" + deep)) return false;
  for (int k = 0; k < 40; ++k) {
    deep += "/L" + std::to_string(k);
    if (!MakeDir(root + "/" + deep)) return false;
    if (!file(deep + "/f", 100u * k + 1)) return false;
    if (k == 20 && !file(deep + "/big", 100 << 10)) return false;
  }
  // p0..p7 / q0..q3 (two files each) / r0..r5 (ten files each).
  for (int p = 0; p < 8; ++p) {
    const std::string ps = "p" + std::to_string(p);
    if (!MakeDir(root + "/" + ps)) return false;
    for (int q = 0; q < 4; ++q) {
      const std::string qs = ps + "/q" + std::to_string(q);
      if (!MakeDir(root + "/" + qs)) return false;
      for (int i = 0; i < 2; ++i) {
        if (!file(qs + "/g" + std::to_string(i), 1000u * (p + q + i) + 7)) {
          return false;
        }
      }
      for (int r = 0; r < 6; ++r) {
        const std::string rs = qs + "/r" + std::to_string(r);
        if (!MakeDir(root + "/" + rs)) return false;
        for (int i = 0; i < 10; ++i) {
          const unsigned bytes = ((p * 7 + q * 5 + r * 3 + i) * 613u) % 12000;
          if (!file(rs + "/f" + std::to_string(i), bytes)) return false;
        }
      }
    }
  }
  // Large files: p1/q2/big (200 KiB), p6/q0/r5/big2 (70 KiB). A ".git"
  // folder in p3 and a ".git" file in p4/q0, which flag their folders.
  if (!file("p1/q2/big", 200 << 10) || !file("p6/q0/r5/big2", 70 << 10) ||
      !MakeDir(root + "/p3/.git") || !file("p3/.git/HEAD", 23) ||
      !file("p4/q0/.git", 40)) {
    return false;
  }
  // Hard links: a pair in one folder (p0/q0/r0/h1, h2); a pair across
  // folders (p0/q1/r1/x1, p2/q0/r3/x2); three names (p1/q0/r0/tri,
  // p3/q1/r2/tri, deep/L0/.../L10/tri); a large pair (p4/q2/r2/bigh,
  // p5/q3/r4/bigh).
  std::string l10 = "deep";
  for (int k = 0; k <= 10; ++k) l10 += "/L" + std::to_string(k);
  return file("p0/q0/r0/h1", 3000) && hardLink("p0/q0/r0/h1", "p0/q0/r0/h2") &&
         file("p0/q1/r1/x1", 5000) && hardLink("p0/q1/r1/x1", "p2/q0/r3/x2") &&
         file("p1/q0/r0/tri", 9000) &&
         hardLink("p1/q0/r0/tri", "p3/q1/r2/tri") &&
         hardLink("p1/q0/r0/tri", l10 + "/tri") &&
         file("p4/q2/r2/bigh", 128 << 10) &&
         hardLink("p4/q2/r2/bigh", "p5/q3/r4/bigh");
}

// deep/L0/.../Lk, relative to the sample tree's root.
inline std::string DeepPath(int k) {
  std::string path = "deep";
  for (int i = 0; i <= k; ++i) path += "/L" + std::to_string(i);
  return path;
}

// ---- scanning ----

// Options of the scans compared in these tests.
inline Options ScanOptions(const std::string& root) {
  Options opt;
  opt.Root = root;
  opt.Workers = 3;
  opt.SpillDir = DefaultSpillDir();
  opt.LargeFileFloor = kSampleLargeFloor;
  return opt;
}

inline constexpr char kTestEventsUUID[] =
    "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

// Scans and writes the index (with its .bvs and, when opt.FSEventID is not
// 0, its .bvi) at path. Returns the scan's statistics.
inline Result<Stats> ScanToIndex(const Options& opt, const std::string& path) {
  auto res = Scan(nullptr, opt);
  if (!res) return std::unexpected(res.error());
  bvx::Meta meta;
  meta.Root = opt.Root;
  meta.Created = 1'700'000'000'000'000'000;
  Status written = WriteIndex(*res, path, meta);
  Stats stats = res->Stats;
  Status closed = res->Close();
  if (!written) return std::unexpected(written.error());
  if (!closed) return std::unexpected(closed.error());
  return stats;
}

// Scans one root with fixed event facts and saves the indexes in a
// temporary folder of its own; makes bases of them with dirty folders
// given by hand, as the events would.
class IndexScans {
 public:
  IndexScans(std::string root, std::string dir, int workers)
      : root_(std::move(root)), dir_(std::move(dir)), workers_(workers) {}

  Options options(std::uint64_t largeFloor) const {
    Options opt;
    opt.Root = root_;
    opt.Workers = workers_;
    opt.SpillDir = dir_;
    opt.LargeFileFloor = largeFloor;
    opt.FSEventID = 42;
    opt.FSEventsUUID = "0a1b2c3d-0000-4000-8000-00000000abcd";
    return opt;
  }

  // Scans with opt and writes the index as name.bvx.
  Result<ScanResult> scanTo(const Options& opt, const std::string& name) const {
    auto res = Scan(nullptr, opt);
    if (!res) return res;
    bvx::Meta meta;
    meta.Root = root_;
    meta.Created = 1;
    if (Status st = WriteIndex(*res, path(name), meta); !st) {
      return std::unexpected(st.error());
    }
    return res;
  }

  std::string path(const std::string& name) const {
    return dir_ + "/" + name + ".bvx";
  }

  // The base of an index, with the dirty folders given.
  std::shared_ptr<Base> base(const std::string& name,
                             const std::vector<std::string>& dirty,
                             bool subtree) const {
    auto x = bvx::Index::Open(path(name));
    EXPECT_TRUE(x) << x.error().message();
    auto b = std::make_shared<Base>();
    if (!x) return b;
    b->Index = std::make_shared<bvx::Index>(std::move(*x));
    auto inc = bvx::ReadInc(path(name), b->Index->ID());
    EXPECT_TRUE(inc) << inc.error().message();
    if (inc) b->Inc = std::move(*inc);
    b->Dirty = NewDirty();
    for (const std::string& rel : dirty) b->Dirty.Add(rel, subtree);
    return b;
  }

 private:
  std::string root_;
  std::string dir_;
  int workers_;
};

// Puts a fixed event history in place of the real one while it lives:
// replayEvents gives events, eventsUUID gives uuid, currentEventID gives
// current.
class ScopedEventHistory {
 public:
  ScopedEventHistory(std::vector<bridge::Event> events, std::string uuid,
                     std::uint64_t current)
      : replay_(replayEvents), uuid_(eventsUUID), current_(currentEventID) {
    replayEvents = [events = std::move(events)](
                       const std::string&, std::uint64_t since,
                       Duration) -> Result<std::vector<bridge::Event>> {
      std::vector<bridge::Event> out;
      for (const bridge::Event& e : events) {
        if (e.ID > since) out.push_back(e);
      }
      return out;
    };
    eventsUUID = [uuid = std::move(uuid)](
                     std::uint64_t) -> Result<std::string> { return uuid; };
    currentEventID = [current] { return current; };
  }
  ~ScopedEventHistory() {
    replayEvents = std::move(replay_);
    eventsUUID = std::move(uuid_);
    currentEventID = std::move(current_);
  }
  ScopedEventHistory(const ScopedEventHistory&) = delete;
  ScopedEventHistory& operator=(const ScopedEventHistory&) = delete;

 private:
  decltype(replayEvents) replay_;
  decltype(eventsUUID) uuid_;
  decltype(currentEventID) current_;
};

// Opens the base index at path and prepares an incremental rescan of root
// against it, with ownEventID as the new scan's position.
inline Result<std::shared_ptr<Base>> PrepareFrom(const std::string& root,
                                                 const std::string& path,
                                                 std::uint64_t ownEventID) {
  auto opened = bvx::Index::Open(path);
  if (!opened) return std::unexpected(opened.error());
  auto index = std::make_shared<bvx::Index>(std::move(*opened));
  return PrepareIncremental(root, path, index, ownEventID, Duration{0});
}

// ---- flattening an index ----

struct LargeRow {
  std::string Name;
  std::uint64_t Alloc = 0, Logical = 0, Naive = 0, Exclusive = 0, Flags = 0;
  bool operator==(const LargeRow&) const = default;
};

// A .bvx record without its node numbers.
struct DirRow {
  std::uint64_t FileID = 0;
  std::int64_t CrtimeSec = 0;
  bvx::Totals Sub;
  std::uint64_t SubNaive = 0, SubExclusive = 0;
  std::uint64_t DirectAlloc = 0, OwnAlloc = 0, DirectLogical = 0;
  std::uint64_t DirectFiles = 0, ExclHere = 0, DirectExclusive = 0;
  std::uint64_t Flags = 0;
  std::vector<LargeRow> Large;
  bvx::FileTotals OtherFiles;
  std::uint32_t ChildCount = 0;
  bool operator==(const DirRow&) const = default;
};

// A .bvs object keyed by the paths of the folders that reference it
// (sorted, repeated once per reference).
struct ObjectRow {
  std::string Refs;
  std::uint64_t Alloc = 0, Logical = 0;
  std::string Owner;
  std::uint32_t RefCount = 0, Links = 0, Flags = 0;
  auto operator<=>(const ObjectRow&) const = default;
};

// A .bvi row keyed by (kind, key A, key B).
struct IncRowView {
  std::uint64_t Private = 0;
  std::uint32_t Flags = 0;
  std::string OwnerName;
  bool operator==(const IncRowView&) const = default;
};

struct IndexDump {
  std::map<std::string, DirRow> Dirs;  // by path; "" is the root
  std::vector<ObjectRow> Objects;      // sorted
  bool HasInc = false;
  bvx::Inc IncHeader;  // EventID, UUID, RootDev, RootIno, RootCtime
  std::map<std::tuple<int, std::uint64_t, std::int64_t>, IncRowView> IncRows;
};

inline std::string Text(bvx::Bytes b) { return std::string(bvx::AsText(b)); }

// Reads the index at path, its .bvs and its .bvi (when there is one).
inline Result<IndexDump> DumpIndex(const std::string& path) {
  auto x = bvx::Index::Open(path);
  if (!x) return std::unexpected(x.error().Wrap(path));
  IndexDump out;
  std::vector<std::string> pathOf(x->Len());
  std::vector<bvx::NodeID> queue = {0};
  auto root = x->Node(0);
  if (!root) return std::unexpected(root.error());
  auto keep = [&](const std::string& p, const bvx::Dir& d) {
    DirRow row{d.FileID,   d.CrtimeSec,       d.Sub,
               d.SubNaive, d.SubExclusive,    d.DirectAlloc,
               d.OwnAlloc, d.DirectLogical,   d.DirectFiles,
               d.ExclHere, d.DirectExclusive, d.Flags,
               {},         d.OtherFiles,      d.ChildCount};
    for (const bvx::LargeFile& l : d.Large) {
      row.Large.push_back(
          {Text(l.Name), l.Alloc, l.Logical, l.Naive, l.Exclusive, l.Flags});
    }
    out.Dirs[p] = std::move(row);
  };
  keep("", *root);
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const bvx::NodeID parent = queue[i];
    Status visited =
        x->VisitChildren(parent, [&](bvx::NodeID id, const bvx::Dir& d) {
          if (id < pathOf.size()) {
            pathOf[id] = pathOf[parent] + "/" + Text(d.Name);
            keep(pathOf[id], d);
            queue.push_back(id);
          }
          return true;
        });
    if (!visited) return std::unexpected(visited.error());
  }
  if (Status s = x->VerifyShared(); !s) return std::unexpected(s.error());
  auto count = x->SharedLen();
  if (!count) return std::unexpected(count.error());
  std::vector<std::vector<std::string>> refs(*count);
  Status listed = x->ForEachObjectRefs(
      [&](std::uint32_t o, std::span<const bvx::NodeID> nodes) -> Status {
        if (o >= refs.size()) return Fail("object out of range");
        for (bvx::NodeID n : nodes) {
          refs[o].push_back(n < pathOf.size() ? pathOf[n] : "?");
        }
        return {};
      });
  if (!listed) return std::unexpected(listed.error());
  for (std::uint32_t o = 0; o < *count; ++o) {
    auto info = x->SharedObject(o);
    if (!info) return std::unexpected(info.error());
    std::sort(refs[o].begin(), refs[o].end());
    std::string key;
    for (const std::string& r : refs[o]) key += "[" + r + "]";
    out.Objects.push_back(
        {key, info->Alloc, info->Logical,
         info->Owner < pathOf.size() ? pathOf[info->Owner] : "?", info->Refs,
         info->Links, info->Flags});
  }
  std::sort(out.Objects.begin(), out.Objects.end());
  auto inc = bvx::ReadInc(path, x->ID());
  if (inc) {
    out.HasInc = true;
    for (std::uint32_t r = 0; r < inc->Rows.size(); ++r) {
      const bvx::IncRow& row = inc->Rows[r];
      out.IncRows[{row.Kind, row.KeyA, row.KeyB}] = {row.Private, row.Flags,
                                                     Text(inc->OwnerName(r))};
    }
    inc->Rows.clear();
    out.IncHeader = std::move(*inc);
  } else if (!inc.error().Is(bvx::NoIncSidecar())) {
    return std::unexpected(inc.error());
  }
  (void)x->Close();
  return out;
}

// ---- comparing ----

inline std::string Describe(const DirRow& d) {
  std::ostringstream s;
  s << "id " << d.FileID << " crtime " << d.CrtimeSec << " sub{" << d.Sub.Alloc
    << ' ' << d.Sub.Logical << ' ' << d.Sub.Files << ' ' << d.Sub.Dirs
    << "} naive " << d.SubNaive << " excl " << d.SubExclusive << " direct{"
    << d.DirectAlloc << ' ' << d.DirectLogical << ' ' << d.DirectFiles
    << "} own " << d.OwnAlloc << " exclHere " << d.ExclHere << " directExcl "
    << d.DirectExclusive << " flags 0x" << std::hex << d.Flags << std::dec
    << " other{" << d.OtherFiles.Alloc << ' ' << d.OtherFiles.Logical << ' '
    << d.OtherFiles.Count << ' ' << d.OtherFiles.Naive << ' '
    << d.OtherFiles.Exclusive << "} children " << d.ChildCount << " large[";
  for (const LargeRow& l : d.Large) {
    s << ' ' << l.Name << ':' << l.Alloc << '/' << l.Logical << '/' << l.Naive
      << '/' << l.Exclusive << "/0x" << std::hex << l.Flags << std::dec;
  }
  s << " ]";
  return s.str();
}

inline std::string Describe(const ObjectRow& o) {
  std::ostringstream s;
  s << "refs " << o.Refs << " alloc " << o.Alloc << " logical " << o.Logical
    << " owner [" << o.Owner << "] refcount " << o.RefCount << " links "
    << o.Links << " flags 0x" << std::hex << o.Flags;
  return s.str();
}

// The differences between the index that should be (want) and the one
// that is (got), one line each; empty when they agree.
inline std::vector<std::string> DiffIndexes(const IndexDump& want,
                                            const IndexDump& got) {
  std::vector<std::string> out;
  for (const auto& [path, w] : want.Dirs) {
    auto it = got.Dirs.find(path);
    if (it == got.Dirs.end()) {
      out.push_back("bvx: missing folder [" + path + "]");
    } else if (!(it->second == w)) {
      out.push_back("bvx: [" + path + "]\n    want " + Describe(w) +
                    "\n    got  " + Describe(it->second));
    }
  }
  for (const auto& [path, g] : got.Dirs) {
    if (!want.Dirs.contains(path)) {
      out.push_back("bvx: extra folder [" + path + "]");
    }
  }
  std::vector<ObjectRow> missing, extra;
  std::set_difference(want.Objects.begin(), want.Objects.end(),
                      got.Objects.begin(), got.Objects.end(),
                      std::back_inserter(missing));
  std::set_difference(got.Objects.begin(), got.Objects.end(),
                      want.Objects.begin(), want.Objects.end(),
                      std::back_inserter(extra));
  for (const ObjectRow& o : missing)
    out.push_back("bvs: missing " + Describe(o));
  for (const ObjectRow& o : extra) out.push_back("bvs: extra   " + Describe(o));
  if (want.HasInc != got.HasInc) {
    out.push_back(std::string("bvi: ") + (want.HasInc ? "missing" : "extra"));
    return out;
  }
  const bvx::Inc& wi = want.IncHeader;
  const bvx::Inc& gi = got.IncHeader;
  if (std::tie(wi.EventID, wi.UUID, wi.RootDev, wi.RootIno, wi.RootCtime) !=
      std::tie(gi.EventID, gi.UUID, gi.RootDev, gi.RootIno, gi.RootCtime)) {
    out.push_back("bvi: header differs");
  }
  auto rowText = [](const auto& key, const IncRowView& v) {
    std::ostringstream s;
    s << "kind " << std::get<0>(key) << " key " << std::get<1>(key) << '/'
      << std::get<2>(key) << " private " << v.Private << " flags 0x" << std::hex
      << v.Flags << std::dec << " name \"" << v.OwnerName << '"';
    return s.str();
  };
  // A clone row's flag 0x08 says an incremental scan met the clone first;
  // a full scan never sets it.
  auto sameRow = [](const auto& key, IncRowView w, IncRowView g) {
    if (std::get<0>(key) == 2) {
      w.Flags &= ~0x08u;
      g.Flags &= ~0x08u;
    }
    return w == g;
  };
  for (const auto& [key, w] : want.IncRows) {
    auto it = got.IncRows.find(key);
    if (it == got.IncRows.end()) {
      out.push_back("bvi: missing row " + rowText(key, w));
    } else if (!sameRow(key, w, it->second)) {
      out.push_back("bvi: row differs: want " + rowText(key, w) + " got " +
                    rowText(key, it->second));
    }
  }
  for (const auto& [key, g] : got.IncRows) {
    if (!want.IncRows.contains(key)) {
      out.push_back("bvi: extra row " + rowText(key, g));
    }
  }
  return out;
}

}  // namespace brevane::scan::testing
