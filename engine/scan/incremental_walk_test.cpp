// An incremental rescan must save the index a full scan of the same tree
// saves, record for record, while listing only the folders the events
// name; the rest is copied from the previous index or carried.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/temp_tree_for_test.h"
#include "bvx/inc.h"
#include "bvx/reader.h"
#include "scan/incremental.h"
#include "scan/incremental_test_util.h"
#include "scan/list.h"
#include "scan/scan.h"
#include "scan/write_index.h"

namespace brevane::scan {
namespace {

namespace fs = std::filesystem;
using bridge::testing::TempTree;

// 65536 bytes. The tree's 80, 100, 200 and 300 KiB files lie above this floor and its files of 10
// to 7000 bytes below it, so the comparisons cover both kinds.
constexpr std::uint64_t kWalkFloor = 64 << 10;

// Makes missing parent folders first, since ofstream doesn't. An existing file is truncated and
// refilled, so a second call with another size changes that file in place.
void writeWalked(const std::string& path, std::size_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Every record of an index by path, as one comparable line each.
void collectWalked(const bvx::Index& x, bvx::NodeID id, const std::string& path,
                   std::map<std::string, std::string>& out) {
  // ASSERT_TRUE returns from the function, which gtest allows only where the return type is void;
  // hence the out parameter. A node that can't be read fails the test and leaves its whole subtree
  // out of the map.
  auto d = x.Node(id);
  ASSERT_TRUE(d) << d.error().message();
  std::ostringstream s;
  s << "id " << d->FileID << " crtime " << d->CrtimeSec << " sub "
    << d->Sub.Alloc << "/" << d->Sub.Logical << "/" << d->Sub.Files << "/"
    << d->Sub.Dirs << " naive " << d->SubNaive << " excl " << d->SubExclusive
    << " direct " << d->DirectAlloc << "/" << d->DirectLogical << "/"
    << d->DirectFiles << " own " << d->OwnAlloc << " here " << d->ExclHere
    << " dexcl " << d->DirectExclusive << " flags " << std::hex << d->Flags
    << std::dec << " kids " << d->ChildCount << " other " << d->OtherFiles.Alloc
    << "/" << d->OtherFiles.Logical << "/" << d->OtherFiles.Count << "/"
    << d->OtherFiles.Naive << "/" << d->OtherFiles.Exclusive;
  for (const bvx::LargeFile& f : d->Large) {
    s << " [" << bvx::AsText(f.Name) << " " << f.Alloc << "/" << f.Logical
      << "/" << f.Naive << "/" << f.Exclusive << "/" << f.Flags << "]";
  }
  out[path] = s.str();
  // The children are gathered before the recursion, so no visit runs inside another, and their
  // names are copied into strings that outlive the callback.
  std::vector<std::pair<bvx::NodeID, std::string>> kids;
  ASSERT_TRUE(x.VisitChildren(id, [&](bvx::NodeID c, const bvx::Dir& e) {
    kids.emplace_back(c, std::string(bvx::AsText(e.Name)));
    return true;
  }));
  for (const auto& [c, name] : kids)
    collectWalked(x, c, path + "/" + name, out);
}

std::map<std::string, std::string> records(const std::string& path) {
  auto x = bvx::Index::Open(path);
  // EXPECT and not ASSERT, because this function returns a value. An index that doesn't open gives
  // an empty map, so differences reports the other index's folders as missing or extra.
  EXPECT_TRUE(x) << x.error().message();
  std::map<std::string, std::string> out;
  if (x) collectWalked(*x, 0, "", out);
  return out;
}

// The differences between two indexes, one line each; empty when equal.
std::string differences(const std::string& got, const std::string& want) {
  const auto a = records(got);
  const auto b = records(want);
  std::string out;
  // The first pass finds missing and changed folders. It can't see a folder that only got has, so
  // the second pass looks the other way.
  for (const auto& [path, rec] : b) {
    auto it = a.find(path);
    if (it == a.end()) {
      out += "missing " + path + "\n";
    } else if (it->second != rec) {
      out += path + "\n  got  " + it->second + "\n  want " + rec + "\n";
    }
  }
  for (const auto& [path, rec] : a) {
    if (!b.contains(path)) out += "extra " + path + "\n";
  }
  return out;
}

std::optional<bvx::NodeID> resolve(const bvx::Index& x,
                                   const std::string& rel) {
  std::vector<std::string> parts;
  std::stringstream in(rel);
  // All parts are split off before the first AsBytes call: a later push_back could move the
  // strings that the bytes refer to. "d/e" becomes {"d", "e"}.
  for (std::string p; std::getline(in, p, '/');) parts.push_back(p);
  std::vector<bvx::Bytes> bytes;
  for (const std::string& p : parts) bytes.push_back(bvx::AsBytes(p));
  return x.Resolve(bytes);
}

// The tree every test starts from: folders at a few depths, small files
// and files above the large-file floor.
void makeTree(const std::string& root) {
  writeWalked(root + "/big", 200 << 10);
  writeWalked(root + "/a/b/f1", 5000);
  writeWalked(root + "/a/b/large", 300 << 10);
  writeWalked(root + "/a/c/f", 100);
  writeWalked(root + "/a/c/huge", 100 << 10);
  writeWalked(root + "/d/e/g/h", 7000);
  writeWalked(root + "/d/e/g/wide", 80 << 10);
  writeWalked(root + "/d/e/f", 10);
  writeWalked(root + "/x/y/z/f", 10);
  // Two folders without files: their records must come through a copy although they add nothing to
  // the file sums above them.
  fs::create_directories(root + "/x/empty");
  fs::create_directories(root + "/x/y/.git");
}

class IncrementalWalk : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so tmp_ must stay before root_, and both before
  // scans_, which is built from them. The body runs last: when scans_ is constructed, the root
  // doesn't exist yet.
  IncrementalWalk() : root_(tmp_.path() + "/root") { makeTree(root_); }

  Options options() const { return scans_.options(kWalkFloor); }
  Result<ScanResult> scanTo(const Options& opt, const std::string& name) {
    return scans_.scanTo(opt, name);
  }
  std::string path(const std::string& name) const { return scans_.path(name); }
  // Loads the index saved under name as the base of a rescan. The dirty paths are relative to the
  // root and stand for the events; subtree asks for everything below them to be listed too.
  std::shared_ptr<Base> base(const std::string& name,
                             const std::vector<std::string>& dirty = {},
                             bool subtree = false) {
    return scans_.base(name, dirty, subtree);
  }

  TempTree tmp_;
  std::string root_;
  testing::IndexScans scans_{root_, tmp_.path(), 3};
};

TEST(TreeFlags, KeepsOnlyWhatACopyRepeats) {
  // With the low eleven bits all set, exactly these six flags may come through, so one wrongly
  // added or dropped fails here. The second check feeds in four others and expects none back.
  EXPECT_EQ(treeFlags(0x7FF), kFlagMountPoint | kFlagGitFile | kFlagGitDir |
                                  kFlagExclusiveApprox | kFlagLargeIncomplete |
                                  kFlagExcluded);
  EXPECT_EQ(treeFlags(bvx::kFlagInaccessible | bvx::kFlagIncomplete |
                      bvx::kFlagChanged | bvx::kFlagHasLarge),
            0);
}

struct walkCase {
  std::string name;
  // Run between the base scan and the rescan; null leaves the tree as it is.
  std::function<void(const std::string& root)> change;
  std::vector<std::string> dirty;
  bool subtree = false;
  std::vector<std::string> baseExclude;  // relative to the root
  std::int64_t listed = -1;              // folders listed; -1: not checked
  std::vector<std::string> excludeNow;   // of the rescan and the full scan
};

TEST_F(IncrementalWalk, SavesWhatAFullScanSaves) {
  // The counts include the root, which is listed even when nothing changed. An event on a/b costs
  // 3: the root, a and a/b, since the parent's entries may have changed as well. With a/c deleted
  // it is 2, as only the root and a are left to list.
  const std::vector<walkCase> cases = {
      {"nothing changed", nullptr, {}, false, {}, 1},
      {"a file added to a/b",
       [](const std::string& r) { writeWalked(r + "/a/b/new", 90 << 10); },
       {"a/b"},
       false,
       {},
       3},
      {"a new folder in a listed folder",
       [](const std::string& r) {
         // The event names a/new alone, so a/new/sub has to be found by listing a/new: root, a,
         // a/new and a/new/sub make 4.
         writeWalked(r + "/a/new/sub/f", 70 << 10);
         writeWalked(r + "/a/new/g", 10);
       },
       {"a/new"},
       false,
       {},
       4},
      {"a folder replaced by another of its name",
       [](const std::string& r) {
         // Nothing of the old d/e may be copied under the new one, although the path is the same.
         // Listed are the root, d, d/e and d/e/other.
         fs::remove_all(r + "/d/e");
         writeWalked(r + "/d/e/other/f", 3000);
       },
       {"d/e"},
       false,
       {},
       4},
      {"a folder replaced, only its parent named",
       [](const std::string& r) {
         // Made before the old one goes, so it cannot get its inode.
         writeWalked(r + "/d/e2/only", 3000);
         // No event names d/e itself; it is listed because d's listing shows a folder with another
         // inode under that name. Root, d and d/e make 3.
         fs::remove_all(r + "/d/e");
         fs::rename(r + "/d/e2", r + "/d/e");
       },
       {"d"},
       false,
       {},
       3},
      {"a folder deleted",
       [](const std::string& r) { fs::remove_all(r + "/a/c"); },
       {"a/c"},
       false,
       {},
       2},
      {"a whole subtree rescanned",
       [](const std::string& r) { writeWalked(r + "/d/e/g/h", 9000); },
       {"d"},
       true,
       {},
       4},
      {"an event inside a folder the base does not know",
       [](const std::string& r) { writeWalked(r + "/x/new/deeper/f", 10); },
       {"x/new/deeper"},
       false,
       {},
       4},
      {"a folder excluded before and not now", nullptr, {}, false, {"x/y"}, 4},
      {"a folder still excluded", nullptr, {}, false, {"x/y"}, 1, {"x/y"}},
  };
  for (const walkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Exclude takes full paths, while the cases give them relative to the root, which differs from
    // run to run.
    auto excluding = [&](const std::vector<std::string>& rels) {
      Options opt = options();
      for (const std::string& rel : rels) {
        opt.Exclude.push_back(root_ + "/" + rel);
      }
      return opt;
    };
    // The base must be saved before the change is made, and the full scan runs after it, so both
    // the rescan and the full scan see the same changed tree.
    ASSERT_TRUE(scanTo(excluding(c.baseExclude), "base"));
    if (c.change) c.change(root_);

    Options again = excluding(c.excludeNow);
    again.Base = base("base", c.dirty, c.subtree);
    auto inc = scanTo(again, "inc");
    ASSERT_TRUE(inc) << inc.error().message();
    ASSERT_TRUE(scanTo(excluding(c.excludeNow), "full"));
    // Guards the test itself: if base and full were equal here, a rescan that merely copied the
    // old index would pass the comparison below.
    if (c.change || c.baseExclude != c.excludeNow) {
      // The comparison sees what changed.
      EXPECT_NE(differences(path("base"), path("full")), "");
    }
    EXPECT_EQ(differences(path("inc"), path("full")), "");
    if (c.listed >= 0) {
      EXPECT_EQ(inc->Stats.Listed, c.listed);
    }
    // The tree's length counts the root and Stats.Dirs doesn't, hence the 1 taken off.
    EXPECT_EQ(inc->Stats.Dirs, std::int64_t{inc->Tree->Len()} - 1);

    // Each case starts from a fresh tree.
    fs::remove_all(root_);
    makeTree(root_);
  }
}

// More folders than the walk keeps decoded blocks of the base: the copy
// reads blocks decoded again into the storage of dropped ones.
TEST_F(IncrementalWalk, BaseOfManyBlocksSavesWhatAFullScanSaves) {
  // 12 times 100 makes 1200 folders, next to the dozen of the usual tree.
  ASSERT_TRUE(testing::MakeWideTree(root_ + "/wide", 12, 100, 2));
  ASSERT_TRUE(scanTo(options(), "base"));
  // At 90 KiB the new file is above the floor, so the one changed folder differs in its large
  // files as well as in its sums.
  writeWalked(root_ + "/wide/g007/d042/new", 90 << 10);
  Options again = options();
  again.Base = base("base", {"wide/g007/d042"});
  auto inc = scanTo(again, "inc");
  ASSERT_TRUE(inc) << inc.error().message();
  ASSERT_TRUE(scanTo(options(), "full"));
  EXPECT_EQ(differences(path("inc"), path("full")), "");
  // Shows that the walk really copied: a rescan that listed the wide tree anew would save the same
  // index and pass the comparison.
  EXPECT_GT(inc->Stats.Copied, 1200);
}

TEST_F(IncrementalWalk, FolderGoneFromACopiedFolderNeedsAFullScan) {
  ASSERT_TRUE(scanTo(options(), "base"));
  fs::remove_all(root_ + "/x/y");
  Options again = options();
  // The event names something below x/y but nothing on x itself, so x is
  // copied and x/y listed.
  again.Base = base("base", {"x/y/z"});
  // Scan is called directly because no index is to be saved: the scan has to fail. A copied x
  // would still count y in its record, so the walk can't finish with right sums.
  auto res = Scan(nullptr, again);
  ASSERT_FALSE(res);
  EXPECT_EQ(FullScanReason(res.error()),
            root_ + "/x/y is gone, but its folder had no event");
}

TEST_F(IncrementalWalk, BaseThatDoesNotFitNeedsAFullScan) {
  ASSERT_TRUE(scanTo(options(), "base"));
  struct baseCase {
    // Changes the loaded base in memory and not the saved files, so one base scan serves both
    // cases.
    std::function<void(Base&)> spoil;
    std::string reason;
  };
  // The first case stands for another folder at the root's path, the second for a sidecar with one
  // row more than the shared objects it describes.
  const std::vector<baseCase> cases = {
      {[](Base& b) { ++b.Inc.RootIno; },
       "the root isn't the folder the previous index scanned"},
      {[](Base& b) { b.Inc.Rows.emplace_back(); },
       "the previous index's .bvi doesn't match its .bvs"},
  };
  for (const baseCase& c : cases) {
    Options again = options();
    // Loaded anew for each case, so that the damage of one case doesn't reach the next.
    again.Base = base("base");
    c.spoil(*again.Base);
    auto res = Scan(nullptr, again);
    ASSERT_FALSE(res);
    EXPECT_EQ(FullScanReason(res.error()), c.reason);
  }
}

TEST_F(IncrementalWalk, TimedOutFolderIsCarriedUntilItsSixthScan) {
  ASSERT_TRUE(scanTo(options(), "base"));
  ASSERT_TRUE(scanTo(options(), "full"));
  const std::string folder = root_ + "/d/e";
  struct timeoutCase {
    // The count of timed-out scans in a row that the base's sidecar holds for d/e.
    std::uint32_t before;
    std::vector<std::string> dirty;
    bool carried;
  };
  // Counts of 1 and 5 are carried and become 2 and 6. At 6 the folder is listed again, and an
  // event on it has it listed whatever the count.
  for (const timeoutCase& c : std::vector<timeoutCase>{
           {1, {}, true}, {5, {}, true}, {6, {}, false}, {1, {"d/e"}, false}}) {
    SCOPED_TRACE(c.before);
    Options again = options();
    again.Base = base("base", c.dirty);
    // Node ids belong to one index, so d/e is resolved here in the base and again below in the
    // rescan's index.
    const auto id = resolve(*again.Base->Index, "d/e");
    ASSERT_TRUE(id);
    // The timeout is planted in memory; the folder itself answers. That is why listing it gives
    // exactly what the full scan saved.
    again.Base->Inc.TimedOut[*id] = c.before;
    auto inc = scanTo(again, "inc");
    ASSERT_TRUE(inc) << inc.error().message();

    auto x = bvx::Index::Open(path("inc"));
    ASSERT_TRUE(x);
    const auto now = resolve(*x, "d/e");
    ASSERT_TRUE(now);
    auto sidecar = bvx::ReadInc(path("inc"), x->ID());
    ASSERT_TRUE(sidecar);
    if (!c.carried) {
      EXPECT_EQ(differences(path("inc"), path("full")), "");
      // A listing that succeeds must also end the count, or a later timeout would go on from the
      // old number.
      EXPECT_FALSE(sidecar->TimedOut.contains(*now));
      continue;
    }
    auto d = x->Node(*now);
    ASSERT_TRUE(d);
    // Compared with 0x3 and not just with zero, because both bits must be set.
    EXPECT_EQ(d->Flags & 0x3, 0x3u);
    // A carried folder counts its own allocation and nothing below it: the files under d/e are
    // left out, not taken over from the base.
    EXPECT_EQ(d->Sub.Alloc, d->OwnAlloc);
    EXPECT_EQ(d->Sub.Files, 0u);
    EXPECT_EQ(sidecar->TimedOut[*now], c.before + 1);
    EXPECT_EQ(inc->Stats.CarriedTimedOut, 1);
    ASSERT_EQ(inc->Incomplete.size(), 1u);
    EXPECT_EQ(inc->Incomplete[0].Path, folder);
    // The longer text must not cost the error its identity, since callers may test for it with Is.
    EXPECT_TRUE(inc->Incomplete[0].Err.Is(ErrTimedOut()));
    EXPECT_EQ(inc->Incomplete[0].Err.message(),
              ErrTimedOut().message() +
                  " (carried: it didn't answer in the last scans)");
  }
}

TEST_F(IncrementalWalk, MountPointInACopiedFolderStaysUnentered) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  // With no events only the root is listed, so a/c is copied and the mount point is met through
  // the copy.
  const std::string mnt = root_ + "/a/c/mnt";
  fs::create_directories(mnt);
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "tmpfs mount not permitted here: " << std::strerror(errno);
  }
  // Written after the mount, so the file lies on the tmpfs. Had a scan entered the mount, the
  // folder would count one file.
  writeWalked(mnt + "/inside", 5000);
  // Kept in a bool, because an ASSERT here would return before the unmount and leave a mount
  // inside the temporary tree. The checks on both scans wait until after umount2.
  const bool scanned = scanTo(options(), "base").has_value();
  Options again = options();
  std::optional<Result<ScanResult>> inc;
  if (scanned) {
    again.Base = base("base");
    inc = scanTo(again, "inc");
  }
  // MNT_DETACH takes the mount out of the tree at once, even if something still holds it open.
  umount2(mnt.c_str(), MNT_DETACH);
  ASSERT_TRUE(scanned);
  ASSERT_TRUE(*inc) << inc->error().message();
  // Nothing changed between the two scans, so the base itself serves as the full scan to compare
  // with.
  EXPECT_EQ(differences(path("inc"), path("base")), "");
  auto x = bvx::Index::Open(path("inc"));
  ASSERT_TRUE(x);
  auto d = x->Node(*resolve(*x, "a/c/mnt"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Flags & bvx::kFlagMountPoint, bvx::kFlagMountPoint);
  EXPECT_EQ(d->Sub.Files, 0u);
}

// Shared objects are the table's business; a copied folder holding a hard
// link must at least not break the walk.
TEST_F(IncrementalWalk, HardLinkInACopiedFolderDoesNotBreakTheWalk) {
  // Gives one file two names in two folders, a/c and x, and both are copied because no event names
  // them.
  ASSERT_EQ(::link((root_ + "/a/c/huge").c_str(), (root_ + "/x/link").c_str()),
            0);
  ASSERT_TRUE(scanTo(options(), "base"));
  Options again = options();
  again.Base = base("base");
  auto inc = scanTo(again, "inc");
  // Two outcomes pass: the rescan succeeds, or it fails with a reason for a full scan. Any other
  // error fails the test.
  if (!inc) {
    EXPECT_TRUE(FullScanReason(inc.error())) << inc.error().message();
  }
}

}  // namespace
}  // namespace brevane::scan
