// What an incremental rescan promises: for a tree, a change to it and the
// file-system events of that change, the rescan's index equals a full scan
// of the changed tree record for record (.bvx by path, .bvs objects by the
// folders that reference them, .bvi rows by key), or the rescan says it
// needs a full scan, for the reason expected.
//
// Every row starts from a fresh copy of the sample tree (scan/
// incremental_test_util.h), saves a base at event 100, applies its change,
// replays its events as the history since then, rescans against the base
// at event 200 and compares with a full scan of the changed tree.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/events.h"
#include "bridge/temp_tree_for_test.h"
#include "bridge/xfs_image_for_test.h"
#include "scan/incremental_base.h"
#include "scan/incremental_test_util.h"

namespace brevane::scan {
namespace {

using bridge::testing::TempTree;
namespace t = testing;

constexpr std::uint64_t kBaseEventID = 100;
constexpr std::uint64_t kRescanEventID = 200;

// ---- the environment some rows need ----

bool cloneFile(const std::string& from, const std::string& to) {
  int src = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int dst = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = src >= 0 && dst >= 0 && ioctl(dst, FICLONE, src) == 0;
  if (src >= 0) close(src);
  if (dst >= 0) close(dst);
  return ok;
}

bool supportsReflink(const std::string& dir) {
  const std::string a = dir + "/.reflink-a", b = dir + "/.reflink-b";
  const bool ok = t::WriteBytes(a, 4096) && cloneFile(a, b);
  unlink(a.c_str());
  unlink(b.c_str());
  return ok;
}

// Where rows run: a temporary folder that user 65534 can traverse, and a
// file system with reflinks (the temporary one when it has them, else an
// XFS image mounted by root; none otherwise).
class Places {
 public:
  Places() {
    chmod(tmp_.path().c_str(), 0755);
    if (supportsReflink(tmp_.path())) {
      reflink_ = tmp_.path();
      return;
    }
    if (!xfs_.Mount(tmp_.path()).empty()) return;
    if (supportsReflink(xfs_.path())) reflink_ = xfs_.path();
  }

  std::string plain() const { return tmp_.path(); }
  // Empty when no file system with reflinks is at hand.
  std::string reflink() const { return reflink_; }

 private:
  TempTree tmp_;
  bridge::testing::XfsImage xfs_;
  std::string reflink_;
};

// ---- one rescan and its comparison ----

struct EventAt {
  std::string rel;  // relative to the root; "" is the root
  std::uint32_t flags = 0;
};

struct Outcome {
  std::string error;   // a step failed outright
  std::string reason;  // the FullScanNeeded reason; empty when incremental
  std::vector<std::string> diffs;
  std::int64_t listed = 0, copied = 0;
  std::size_t compared = 0;  // folders compared
};

// The rescan of root against the base at store/base.bvx with events as
// the history since it, and the full scan of root, compared.
Outcome rescanAndCompare(const std::string& root, const std::string& store,
                         const std::vector<EventAt>& events) {
  Outcome out;
  std::vector<bridge::Event> history;
  for (const EventAt& e : events) {
    history.push_back({e.rel.empty() ? root : root + "/" + e.rel, e.flags,
                       kBaseEventID + 1 + history.size()});
  }
  t::ScopedEventHistory scoped(history, t::kTestEventsUUID, kRescanEventID);
  auto needFull = [&](const Error& err, const char* step) {
    if (auto reason = FullScanReason(err)) {
      out.reason = *reason;
    } else {
      out.error = std::string(step) + ": " + err.message();
    }
  };
  Options opt = t::ScanOptions(root);
  opt.FSEventID = kRescanEventID;
  opt.FSEventsUUID = t::kTestEventsUUID;
  {
    auto base = t::PrepareFrom(root, store + "/base.bvx", kRescanEventID);
    if (!base) {
      needFull(base.error(), "prepare");
    } else {
      Options inc = opt;
      inc.Base = *base;
      auto stats = t::ScanToIndex(inc, store + "/inc.bvx");
      if (!stats) {
        needFull(stats.error(), "incremental scan");
      } else {
        out.listed = stats->Listed;
        out.copied = stats->Copied;
      }
    }
  }
  if (!out.error.empty()) return out;
  if (auto full = t::ScanToIndex(opt, store + "/full.bvx"); !full) {
    out.error = "full scan: " + full.error().message();
    return out;
  }
  if (!out.reason.empty()) return out;
  auto want = t::DumpIndex(store + "/full.bvx");
  auto got = t::DumpIndex(store + "/inc.bvx");
  if (!want || !got) {
    out.error = "reading back: " + (want ? got : want).error().message();
    return out;
  }
  out.diffs = t::DiffIndexes(*want, *got);
  out.compared = want->Dirs.size();
  return out;
}

// rescanAndCompare as user and group 65534 in a child process (as
// ourselves when we are not root), the outcome sent back through a pipe.
Outcome rescanUnprivileged(const std::string& root, const std::string& store,
                           const std::vector<EventAt>& events) {
  if (geteuid() != 0) return rescanAndCompare(root, store, events);
  int fds[2];
  if (pipe(fds) != 0) return {.error = "pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome o;
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
      o.error = "cannot drop privileges";
    } else {
      o = rescanAndCompare(root, store, events);
    }
    std::string msg;
    auto put = [&](const std::string& s) {
      msg += std::to_string(s.size()) + ":" + s;
    };
    put(o.error);
    put(o.reason);
    put(std::to_string(o.listed));
    put(std::to_string(o.copied));
    put(std::to_string(o.compared));
    for (const std::string& d : o.diffs) put(d);
    for (std::size_t done = 0; done < msg.size();) {
      ssize_t n = write(fds[1], msg.data() + done, msg.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, n);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos) break;
    const std::size_t len = std::stoul(text.substr(at, colon - at));
    fields.push_back(text.substr(colon + 1, len));
    at = colon + 1 + len;
  }
  if (fields.size() < 5) return {.error = "child reported nothing"};
  Outcome o{fields[0],
            fields[1],
            {},
            std::stoll(fields[2]),
            std::stoll(fields[3]),
            std::stoul(fields[4])};
  o.diffs.assign(fields.begin() + 5, fields.end());
  return o;
}

// ---- the table ----

enum class Needs { nothing, reflink, root, unprivileged };

struct Row {
  const char* name;
  // Changes the tree at root; false when it could not.
  std::function<bool(const std::string& root)> change;
  std::vector<EventAt> events;
  // nullptr: the rescan is incremental and equals the full scan; else a
  // text the FullScanNeeded reason contains.
  const char* fullReason = nullptr;
  std::int64_t listed = -1;  // Stats.Listed of the rescan; -1: unchecked
  Needs needs = Needs::nothing;
  // Runs after the scans, also when they fail (unmounting, chmod back).
  std::function<void(const std::string& root)> undo;
};

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool removeTree(const std::string& path) {
  return exists(path) && bridge::testing::RunQuietly({"rm", "-rf", path}) &&
         !exists(path);
}

bool moveTo(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

std::vector<Row> rows() {
  const std::string l30 = t::DeepPath(30);
  return {
      {"no change: only the root is listed, every folder copied",
       [](const std::string&) { return true; },
       {},
       nullptr,
       1},
      {"create a file: the root, its folder's parent and the folder listed",
       [](const std::string& r) {
         return t::WriteBytes(r + "/p3/q1/new", 5000);
       },
       {{"p3/q1"}},
       nullptr,
       3},
      {"create a file in the root",
       [](const std::string& r) { return t::WriteBytes(r + "/new", 70 << 10); },
       {{""}},
       nullptr,
       1},
      {"create a large file three levels down",
       [](const std::string& r) {
         return t::WriteBytes(r + "/p6/q2/r1/newbig", 90 << 10);
       },
       {{"p6/q2/r1"}},
       nullptr,
       3},
      {"grow a small file past the large-file floor",
       [](const std::string& r) {
         return t::WriteBytes(r + "/p5/q0/r1/f3", 150 << 10);
       },
       {{"p5/q0/r1"}}},
      {"shrink a large file",
       [](const std::string& r) {
         return truncate((r + "/wide/bigw").c_str(), 10) == 0;
       },
       {{"wide"}}},
      {"delete a file deep down",
       [l30](const std::string& r) {
         return unlink((r + "/" + l30 + "/f").c_str()) == 0;
       },
       {{l30}}},
      {"rename a file across folders",
       [](const std::string& r) {
         return moveTo(r + "/p0/q0/r1/f2", r + "/p7/q3/r5/moved");
       },
       {{"p0/q0/r1"}, {"p7/q3/r5"}}},
      {"rename a folder (with a large file) across folders",
       [](const std::string& r) {
         return moveTo(r + "/p1/q2", r + "/p6/q1/moved");
       },
       {{"p1"}, {"p6/q1"}}},
      {"new hard link, events on both folders",
       [](const std::string& r) {
         return link((r + "/p2/q2/r0/f1").c_str(),
                     (r + "/p6/q3/r1/lnk").c_str()) == 0;
       },
       {{"p2/q2/r0"}, {"p6/q3/r1"}}},
      {"new hard link whose first name lies in a copied folder",
       [](const std::string& r) {
         return link((r + "/p2/q2/r0/f1").c_str(),
                     (r + "/p6/q3/r1/lnk").c_str()) == 0;
       },
       {{"p6/q3/r1"}},
       "a new hard link in"},
      {"link count falls to 1: the other name, in a copied folder, is plain",
       [](const std::string& r) {
         return unlink((r + "/p2/q0/r3/x2").c_str()) == 0;
       },
       {{"p2/q0/r3"}}},
      {"large hard link falls to 1 link: a large row comes back",
       [](const std::string& r) {
         return unlink((r + "/p5/q3/r4/bigh").c_str()) == 0;
       },
       {{"p5/q3/r4"}}},
      {"a third name for a link pair, event only on the new name's folder",
       [](const std::string& r) {
         return link((r + "/p0/q1/r1/x1").c_str(),
                     (r + "/p7/q0/r0/x3").c_str()) == 0;
       },
       {{"p7/q0/r0"}}},
      {"rename one name of a triple link across folders",
       [](const std::string& r) {
         return moveTo(r + "/p3/q1/r2/tri", r + "/p7/q1/r0/tri2");
       },
       {{"p3/q1/r2"}, {"p7/q1/r0"}}},
      // The other name's folder, p2/q0/r3, has no event: copying it would
      // keep the size its reference had in the base.
      {"grow a hard-linked file through one of its names",
       [](const std::string& r) {
         return t::WriteBytes(r + "/p0/q1/r1/x1", 100 << 10);
       },
       {{"p0/q1/r1"}},
       "changed size without an event"},
      {"a .git folder appears",
       [](const std::string& r) {
         return t::MakeDir(r + "/p5/q2/.git") &&
                t::WriteBytes(r + "/p5/q2/.git/HEAD", 23);
       },
       {{"p5/q2"}}},
      {"link count falls to 1 within one folder",
       [](const std::string& r) {
         return unlink((r + "/p0/q0/r0/h2").c_str()) == 0;
       },
       {{"p0/q0/r0"}}},
      {"new folder with content, one event on its parent",
       [](const std::string& r) {
         return t::MakeDir(r + "/p4/new") && t::MakeDir(r + "/p4/new/sub") &&
                t::WriteBytes(r + "/p4/new/a", 3000) &&
                t::WriteBytes(r + "/p4/new/sub/big", 80 << 10) &&
                link((r + "/p4/new/a").c_str(),
                     (r + "/p4/new/sub/a2").c_str()) == 0;
       },
       {{"p4"}}},
      {"delete a folder subtree holding one name of a triple link",
       [](const std::string& r) { return removeTree(r + "/p1/q0"); },
       {{"p1"}, {"p1/q0"}}},
      // The new folder often gets the old one's inode number (and creation
      // second), so only the event on the folder itself tells them apart.
      {"folder replaced by another of the same name",
       [](const std::string& r) {
         return removeTree(r + "/p5/q1") && t::MakeDir(r + "/p5/q1") &&
                t::WriteBytes(r + "/p5/q1/only", 4000);
       },
       {{"p5"}, {"p5/q1"}}},
      {"event asking to rescan a folder's subtree",
       [](const std::string& r) {
         return t::WriteBytes(r + "/p2/q1/r4/f5", 20000) &&
                t::WriteBytes(r + "/p2/q3/r0/new", 100);
       },
       {{"p2", bridge::kEventMustScanSubDirs}},
       nullptr,
       30},
      {"event asking to rescan the whole root",
       [](const std::string& r) { return t::WriteBytes(r + "/p2/new", 1); },
       {{"", bridge::kEventMustScanSubDirs}},
       "event journal asks to rescan the whole root"},
      {"folder gone from a copied parent without an event on it",
       [](const std::string& r) { return removeTree(r + "/p7/q2"); },
       {{"p7/q2/r0"}},
       "is gone, but its folder had no event"},
      {"root moved away and back with no event on it",
       [](const std::string& r) {
         return moveTo(r, r + ".away") && moveTo(r + ".away", r);
       },
       {},
       "the root changed (it may have been moved away and back)"},
      {"clone added (events on the source's and the copy's folders)",
       [](const std::string& r) {
         return cloneFile(r + "/p1/q2/big", r + "/p7/q0/r0/clone");
       },
       {{"p7/q0/r0"}, {"p1/q2"}},
       nullptr,
       -1,
       Needs::reflink},
      {"folder made unreadable",
       [](const std::string& r) {
         return chmod((r + "/p6/q2/r3").c_str(), 0) == 0;
       },
       {{"p6/q2/r3"}},
       nullptr,
       -1,
       Needs::unprivileged,
       [](const std::string& r) { chmod((r + "/p6/q2/r3").c_str(), 0755); }},
      {"mount point appearing",
       [](const std::string& r) {
         return mount("tmpfs", (r + "/p0/q3/r2").c_str(), "tmpfs", 0,
                      "size=1m") == 0;
       },
       {{"p0/q3/r2", bridge::kEventMount}},
       "a volume was mounted or unmounted under the root",
       -1,
       Needs::root,
       [](const std::string& r) {
         umount2((r + "/p0/q3/r2").c_str(), MNT_DETACH);
       }},
  };
}

// The folders of the sample tree: the root, wide, deep and its 40, the 8
// p, 32 q and 192 r folders, p3/.git.
constexpr std::int64_t kSampleFolders = 1 + 1 + 1 + 40 + 8 + 32 + 192 + 1;

TEST(IncrementalInvariant, RescanEqualsFullScanOfTheChangedTree) {
  Places places;
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    std::string where = places.plain();
    if (row.needs == Needs::reflink) {
      where = places.reflink();
      if (where.empty()) {
        std::printf("[ SKIPPED  ] %s: no file system with reflinks\n",
                    row.name);
        continue;
      }
    }
    if (row.needs == Needs::root && geteuid() != 0) {
      std::printf("[ SKIPPED  ] %s: needs root\n", row.name);
      continue;
    }
    TempTree scratch;  // holds the store; the tree goes in where
    ASSERT_FALSE(scratch.path().empty());
    chmod(scratch.path().c_str(), 0777);
    const std::string root = where + "/tree";
    const std::string store = scratch.path();
    ASSERT_TRUE(t::MakeSampleTree(root));

    Options opt = t::ScanOptions(root);
    opt.FSEventID = kBaseEventID;
    opt.FSEventsUUID = t::kTestEventsUUID;
    auto base = t::ScanToIndex(opt, store + "/base.bvx");
    ASSERT_TRUE(base) << base.error().message();
    ASSERT_EQ(base->Dirs + 1, kSampleFolders) << "the tree is not as planned";
    for (const char* ext : {"/base.bvx", "/base.bvs", "/base.bvi"}) {
      chmod((store + ext).c_str(), 0644);  // for the unprivileged rescan
    }

    const bool changed = row.change(root);
    Outcome got;
    if (changed) {
      got = row.needs == Needs::unprivileged
                ? rescanUnprivileged(root, store, row.events)
                : rescanAndCompare(root, store, row.events);
    }
    if (row.undo) row.undo(root);
    ASSERT_TRUE(removeTree(root));
    ASSERT_TRUE(changed) << "the change could not be made";

    EXPECT_EQ(got.error, "");
    if (row.fullReason != nullptr) {
      EXPECT_NE(got.reason.find(row.fullReason), std::string::npos)
          << "full scan reason: \"" << got.reason << "\"";
      continue;
    }
    EXPECT_EQ(got.reason, "") << "expected an incremental rescan";
    EXPECT_GE(got.compared, kSampleFolders - 60) << "nothing compared";
    std::string diffs;
    for (const std::string& d : got.diffs) diffs += d + "\n";
    EXPECT_TRUE(got.diffs.empty()) << got.diffs.size() << " differences:\n"
                                   << diffs;
    if (row.listed >= 0 && got.reason.empty() && got.error.empty()) {
      EXPECT_EQ(got.listed, row.listed);
    }
    if (row.listed == 1 && got.reason.empty() && got.error.empty()) {
      EXPECT_EQ(got.copied, kSampleFolders - 1);
    }
  }
}

}  // namespace
}  // namespace brevane::scan
