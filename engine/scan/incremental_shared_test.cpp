// Hard links and clones held by folders that an incremental rescan copies:
// the saved index (.bvx records, .bvs objects, .bvi rows) must equal a full
// scan's of the same tree, and what the copies cannot vouch for must make
// the run a full scan, with its reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/temp_tree_for_test.h"
#include "bridge/xfs_image_for_test.h"
#include "bvx/inc.h"
#include "bvx/reader.h"
#include "scan/gate_for_test.h"
#include "scan/incremental.h"
#include "scan/incremental_test_util.h"
#include "scan/scan.h"
#include "scan/write_index.h"

namespace brevane::scan {
namespace {

namespace fs = std::filesystem;
using bridge::testing::TempTree;

// Handed to every scan in these tests. The cases put shared files on both sides of it: 10000 bytes
// is below 64 << 10 = 65536, while 90 << 10 and 100 << 10 are above.
constexpr std::uint64_t kFloor = 64 << 10;

// Missing parent folders are created first, so a case can name any path below a root that doesn't
// exist yet. An existing file is truncated and rewritten.
void writeFile(const std::string& path, std::size_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
  out.close();
  // Allocated now, so a later scan sees the same blocks.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// `from` is the existing file and `to` the new name. These filesystem overloads throw on failure,
// so a link that can't be made ends the test instead of leaving a case with a tree it didn't mean
// to build.
void link(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::create_hard_link(from, to);
}

// lstat, so a symbolic link would give its own inode. A path that can't be read gives 0, which
// sorts below every real inode in lowestInode.
std::uint64_t sharedInodeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Marks rel (and its parent, whose entries change with it) as named by an
// event.
// An index read back as comparable lines: records by path, shared objects
// in .bvs order, sidecar rows in order.
struct indexLines {
  // Keyed by the path below the root: "" is the root itself, "/A" a child. Node ids are left out,
  // so two indexes that number their folders differently can still compare equal here.
  std::map<std::string, std::string> records;
  std::vector<std::string> objects;
  std::vector<std::string> rows;
};

// Walks depth first and fills `paths` for each node it reaches; readIndex needs that map to turn
// references and owners into paths. A failed ASSERT leaves only the current call, so the walk goes
// on with the siblings.
void collect(const bvx::Index& x, bvx::NodeID id, const std::string& path,
             indexLines& out, std::map<bvx::NodeID, std::string>& paths) {
  auto d = x.Node(id);
  ASSERT_TRUE(d) << d.error().message();
  paths[id] = path;
  std::ostringstream s;
  s << "sub " << d->Sub.Alloc << "/" << d->Sub.Logical << "/" << d->Sub.Files
    << "/" << d->Sub.Dirs << " naive " << d->SubNaive << " excl "
    << d->SubExclusive << " direct " << d->DirectAlloc << "/"
    << d->DirectLogical << "/" << d->DirectFiles << " here " << d->ExclHere
    << " dexcl " << d->DirectExclusive << " flags " << std::hex << d->Flags
    << std::dec << " other " << d->OtherFiles.Alloc << "/"
    << d->OtherFiles.Count << "/" << d->OtherFiles.Naive << "/"
    << d->OtherFiles.Exclusive;
  // Appended in stored order, so a different order of the large files counts as a difference too.
  for (const bvx::LargeFile& f : d->Large) {
    s << " [" << bvx::AsText(f.Name) << " " << f.Alloc << "/" << f.Logical
      << "/" << f.Naive << "/" << f.Exclusive << "/" << f.Flags << "]";
  }
  out.records[path] = s.str();
  // The names are copied out during the visit and the recursion starts after it, so nothing read
  // from `e` is needed once the visitor has returned.
  std::vector<std::pair<bvx::NodeID, std::string>> kids;
  ASSERT_TRUE(x.VisitChildren(id, [&](bvx::NodeID c, const bvx::Dir& e) {
    kids.emplace_back(c, std::string(bvx::AsText(e.Name)));
    return true;
  }));
  for (const auto& [c, name] : kids) {
    collect(x, c, path + "/" + name, out, paths);
  }
}

// Uses EXPECT with early returns because ASSERT can't be used in a function that returns a value.
// After a failure the caller gets the lines gathered so far.
indexLines readIndex(const std::string& path) {
  indexLines out;
  auto x = bvx::Index::Open(path);
  EXPECT_TRUE(x) << x.error().message();
  if (!x) return out;
  std::map<bvx::NodeID, std::string> paths;
  // Must run before the shared objects are read: their lines look up folder names in `paths`, and
  // an id missing there would come out as an empty string.
  collect(*x, 0, "", out, paths);
  auto n = x->SharedLen();
  EXPECT_TRUE(n) << n.error().message();
  if (!n) return out;
  std::vector<std::vector<std::string>> refs(*n);
  EXPECT_TRUE(x->ForEachObjectRefs(
      [&](std::uint32_t o, std::span<const bvx::NodeID> nodes) -> Status {
        for (bvx::NodeID b : nodes) refs[o].push_back(paths[b]);
        // Sorted by path, so the order of references within one object isn't compared. The order
        // of the objects themselves is, since they are appended by index.
        std::sort(refs[o].begin(), refs[o].end());
        return {};
      }));
  for (std::uint32_t o = 0; o < *n; ++o) {
    auto obj = x->SharedObject(o);
    EXPECT_TRUE(obj) << obj.error().message();
    if (!obj) return out;
    std::ostringstream s;
    s << obj->Alloc << "/" << obj->Logical << " owner " << paths[obj->Owner]
      << " refs " << obj->Refs << " links " << obj->Links << " flags "
      << obj->Flags << " in";
    for (const std::string& p : refs[o]) s << " " << p;
    out.objects.push_back(s.str());
  }
  // The sidecar is read against the id of the index just opened, tying the rows to that index.
  auto inc = bvx::ReadInc(path, x->ID());
  EXPECT_TRUE(inc) << inc.error().message();
  if (!inc) return out;
  for (std::uint32_t r = 0; r < inc->Rows.size(); ++r) {
    const bvx::IncRow& row = inc->Rows[r];
    std::ostringstream s;
    s << int{row.Kind} << " " << row.KeyA << " " << row.KeyB << " "
      << row.Private << " " << int{row.Flags} << " "
      << bvx::AsText(inc->OwnerName(r));
    out.rows.push_back(s.str());
  }
  return out;
}

// Three separate EXPECTs, so one run shows differences in all three parts. Records are matched by
// path, but objects and rows must also agree in their order.
void expectSameIndex(const std::string& got, const std::string& want) {
  const indexLines a = readIndex(got);
  const indexLines b = readIndex(want);
  EXPECT_EQ(a.records, b.records);
  EXPECT_EQ(a.objects, b.objects);
  EXPECT_EQ(a.rows, b.rows);
}

using openHook = std::function<void(std::string_view)>;

// The cases fill this by position, and those that stop early get the defaults of the remaining
// fields. A new field therefore belongs at the end, or every case has to be adjusted.
struct sharedCase {
  std::string name;
  std::function<void(const std::string& root)> setup;
  // Changes the tree; returns the folders the events would name.
  std::function<std::vector<std::string>(const std::string& root)> change;
  // The acceptable reasons for a full scan ("@" stands for the root);
  // none when the incremental scan must succeed.
  std::vector<std::string> reasons;
  std::int64_t ownerLookups = -1;  // -1: not checked
  std::int64_t relisted = -1;      // folders listed again; -1: not checked
  // Called with the root to build the hook, which runCase installs for the incremental scan only.
  // Anything the hook counts therefore starts at zero there, whatever the base scan opened.
  std::function<openHook(const std::string& root)> beforeOpen;
  Duration dirTimeout{0};
};

std::string withRoot(std::string text, const std::string& root) {
  // Each round searches from the start again, so `root` must not contain '@' itself, or the loop
  // would never end. With root "/t/case2", "a hard link in @/A" becomes "a hard link in
  // /t/case2/A".
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, root);
  }
  return text;
}

// Runs one case: base scan, change, incremental scan, full scan, compare.
void runCase(const sharedCase& c, const std::string& root,
             std::vector<std::string>* logs = nullptr) {
  SCOPED_TRACE(c.name);
  c.setup(root);
  TempTree tmp;
  const testing::IndexScans scans(root, tmp.path(), 2);
  // The base index has to be written before the change, as it must describe the old tree that the
  // incremental scan copies from.
  ASSERT_TRUE(scans.scanTo(scans.options(kFloor), "base"));
  const std::vector<std::string> dirty = c.change(root);

  Options again = scans.options(kFloor);
  again.Base = scans.base("base", dirty, false);
  if (c.beforeOpen) again.beforeOpen = c.beforeOpen(root);
  again.DirTimeout = c.dirTimeout;
  // Log calls may come from several threads. The callback shares ownership of the mutex but only
  // borrows `logs`, so the caller's vector must outlive the scan.
  auto mu = std::make_shared<std::mutex>();
  if (logs != nullptr) {
    again.Logf = [mu, logs](const std::string& m) {
      std::lock_guard lock(*mu);
      logs->push_back(m);
    };
  }
  auto inc = scans.scanTo(again, "inc");
  // An expected full scan ends the case here: the reason must equal one of the listed texts
  // exactly, and no indexes are compared.
  if (!c.reasons.empty()) {
    ASSERT_FALSE(inc) << "the incremental scan should have failed";
    const auto reason = FullScanReason(inc.error());
    ASSERT_TRUE(reason) << inc.error().message();
    std::vector<std::string> want;
    for (const std::string& r : c.reasons) want.push_back(withRoot(r, root));
    EXPECT_NE(std::find(want.begin(), want.end(), *reason), want.end())
        << *reason;
    return;
  }
  ASSERT_TRUE(inc) << inc.error().message();
  // readdShared sets "merged" as its last step, so this shows that the re-adding ran to its end.
  // The check on Copied keeps a run that listed everything again from passing as incremental.
  EXPECT_EQ(inc->Stats.ReaddPath, "merged");
  EXPECT_GT(inc->Stats.Copied, 0);
  if (c.ownerLookups >= 0) {
    EXPECT_EQ(inc->Stats.OwnerLookups, c.ownerLookups);
  }
  if (c.relisted >= 0) {
    EXPECT_EQ(inc->Stats.Relisted, c.relisted);
  }
  // Scans the already changed tree without a base, as the reference for the comparison. The tree
  // must stay as it is between the two scans.
  ASSERT_TRUE(scans.scanTo(scans.options(kFloor), "full"));
  expectSameIndex(scans.path("inc"), scans.path("full"));
}

// The first folder of names with the smallest inode number.
std::string lowestInode(const std::string& root,
                        const std::vector<std::string>& names) {
  // The comparison is strict, so the earlier name wins a tie. An empty list gives an empty string.
  std::string best;
  for (const std::string& n : names) {
    if (best.empty() ||
        sharedInodeOf(root + "/" + n) < sharedInodeOf(root + "/" + best)) {
      best = n;
    }
  }
  return best;
}

// Opens of one folder: on the second, makes a link to file outside the
// scanned root.
std::function<openHook(const std::string&)> linkOnSecondOpen(std::string folder,
                                                             std::string file) {
  return [folder, file](const std::string& root) -> openHook {
    // Held by shared_ptr because std::function may be copied, and all copies must advance the same
    // counter.
    auto opens = std::make_shared<int>(0);
    const std::string target = root + "/" + folder;
    const std::string from = root + "/" + file;
    // Appended without a slash, so this is a sibling of the root: "/t/case5-outside" is not below
    // "/t/case5", and the scan doesn't meet the new link.
    const std::string to = root + "-outside/again";
    return [opens, target, from, to](std::string_view path) {
      // The path is tested first, so opens of other folders don't count. The hook runs before the
      // open, so the second listing of the folder already sees the added link.
      if (path == target && ++*opens == 2) link(from, to);
    };
  };
}

TEST(IncrementalShared, HardLinksOfCopiedFolders) {
  const std::vector<sharedCase> cases = {
      {"a pair across two copied folders is re-added",
       [](const std::string& r) {
         // Neither A nor C is named by an event, so both references come from the base index. The
         // link count is read once per object, so only one of the two folders is listed again,
         // which gives the expected 1.
         writeFile(r + "/A/h", 10000);
         link(r + "/A/h", r + "/C/h2");
         writeFile(r + "/D/f", 10);
       },
       [](const std::string& r) {
         writeFile(r + "/D/g", 20);
         return std::vector<std::string>{"D"};
       },
       {},
       0,
       1},
      {"a link deleted in a listed folder leaves a plain file",
       [](const std::string& r) {
         // A is listed twice, hence 2: once for the link count, which is now 1, and once more in
         // the recheck, because readdShared clears the cached counts before it.
         writeFile(r + "/A/h", 100 << 10);
         link(r + "/A/h", r + "/B/h2");
       },
       [](const std::string& r) {
         fs::remove(r + "/B/h2");
         return std::vector<std::string>{"B"};
       },
       {},
       -1,
       2},
      {"both links gone without an event",
       [](const std::string& r) {
         writeFile(r + "/A/h", 10000);
         link(r + "/A/h", r + "/C/h2");
       },
       [](const std::string& r) {
         // No folder is returned, as if the events had been lost. The run stops at the first
         // reference whose link count is 0, and which folder that is depends on the order of the
         // references, so either reason is accepted.
         fs::remove(r + "/A/h");
         fs::remove(r + "/C/h2");
         return std::vector<std::string>{};
       },
       {"a hard link in @/A is gone without an event",
        "a hard link in @/C is gone without an event"}},
      {"a new hard link with every link in listed folders",
       [](const std::string& r) {
         writeFile(r + "/D/f", 10);
         writeFile(r + "/E/f", 10);
         // F stays unnamed so that a folder is left to copy; runCase requires Copied to be above
         // 0.
         writeFile(r + "/F/f", 10);
       },
       [](const std::string& r) {
         // Both links lie in listed folders, so checkNewObject finds Refs 2 against LinkCount 2
         // and lets the object pass.
         writeFile(r + "/D/n", 90 << 10);
         link(r + "/D/n", r + "/E/n2");
         return std::vector<std::string>{"D", "E"};
       },
       {},
       -1,
       0},
      {"a new hard link with a link in a copied folder",
       [](const std::string& r) {
         writeFile(r + "/A/p", 5000);
         writeFile(r + "/B/q", 10);
       },
       [](const std::string& r) {
         // p was a plain file in the base, so it has no hard link row there. Only B is listed: 1
         // reference against a link count of 2, and the other link could be in any copied folder.
         link(r + "/A/p", r + "/B/p2");
         return std::vector<std::string>{"B"};
       },
       {"a new hard link in @/B has links in folders not re-listed"}},
      {"a link count that fell to 1 and rose again",
       [](const std::string& r) {
         writeFile(r + "/A/h", 10000);
         link(r + "/A/h", r + "/B/h2");
         fs::create_directories(r + "-outside");
       },
       [](const std::string& r) {
         // Leaves h with 1 link, which sends it to the recheck. The hook then adds a link as A is
         // opened the second time, so the recheck finds more links than the first reading did.
         fs::remove(r + "/B/h2");
         return std::vector<std::string>{"B"};
       },
       {"a hard link in @/A gained links again without an event"},
       -1,
       -1,
       linkOnSecondOpen("A", "A/h")},
      {"a large link owned by a copied folder keeps its name",
       [](const std::string& r) {
         writeFile(r + "/A/big", 100 << 10);
         link(r + "/A/big", r + "/C/big2");
         writeFile(r + "/D/f", 10);
       },
       [](const std::string& r) {
         // The change has nothing to do with the link. Its owner folder is copied, so ownerName
         // takes the name from the base row and the expected number of lookups is 0.
         writeFile(r + "/D/g", 20);
         return std::vector<std::string>{"D"};
       },
       {},
       0,
       1},
      {"a large link whose owner folder lost its link is named by listing",
       [](const std::string& r) {
         writeFile(r + "/P/big", 100 << 10);
         link(r + "/P/big", r + "/Q/big");
         link(r + "/P/big", r + "/R/big3");
       },
       [](const std::string& r) {
         // The owner depends on the inode numbers the filesystem hands out, so it is picked at run
         // time. With its link removed, two links remain in copied folders and the base row's
         // owner no longer fits. One listing reads the link count and another finds the name: 1
         // lookup, 2 folders listed.
         const std::string owner = lowestInode(r, {"P", "Q", "R"});
         fs::remove(r + "/" + owner + (owner == "R" ? "/big3" : "/big"));
         return std::vector<std::string>{owner};
       },
       {},
       1,
       2},
  };
  TempTree tmp;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case gets its own root, so leftovers of one, including its "-outside" sibling, can't
    // reach another.
    runCase(cases[i], tmp.path() + "/case" + std::to_string(i));
  }
}

TEST(IncrementalShared, RelistingThatDoesNotAnswer) {
  // Silent until the scan has given up on it, however late that is.
  auto answer = std::make_shared<testing::Gate>();
  // h has lost its link in B, so the scan must open the copied folder A to read the link count.
  // That open blocks in the hook until the 300ms limit makes the run a full scan.
  const sharedCase c{"a copied folder that doesn't answer",
                     [](const std::string& r) {
                       writeFile(r + "/A/h", 10000);
                       link(r + "/A/h", r + "/B/h2");
                     },
                     [](const std::string& r) {
                       fs::remove(r + "/B/h2");
                       return std::vector<std::string>{"B"};
                     },
                     {"@/A didn't answer for 300ms"},
                     -1,
                     -1,
                     [answer](const std::string& r) -> openHook {
                       const std::string slow = r + "/A";
                       return [slow, answer](std::string_view path) {
                         if (path == slow) answer->Wait();
                       };
                     },
                     std::chrono::milliseconds(300)};
  TempTree tmp;
  const std::string root = tmp.path() + "/root";
  std::vector<std::string> logs;
  runCase(c, root, &logs);
  // Only after runCase: opened earlier, A would answer and there would be no timeout. The hook
  // shares ownership of the gate, so a thread still waiting can be released and finish safely
  // after the test's own reference is gone.
  answer->Open();
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "brevane: " + root +
                          "/A: no answer for 300ms while reading a shared "
                          "file; scanning in full"),
            logs.end());
}

// FICLONE makes `to` share the data blocks of `from`, which needs a filesystem with reflinks and
// both files on it. A failed ASSERT leaves only this helper, not the calling test.
void cloneOrFail(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  int src = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int dst = open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(src, 0);
  ASSERT_GE(dst, 0);
  ASSERT_EQ(ioctl(dst, FICLONE, src), 0) << std::strerror(errno);
  close(src);
  close(dst);
}

// Mounts an XFS image for the clone tests. A skip in SetUp keeps the test body from running, so
// `mnt_` is always set when a case uses it.
class IncrementalClones : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = xfs_.Mount(tmp_.path()); !why.empty()) {
      GTEST_SKIP() << why;
    }
    mnt_ = xfs_.path();
  }

  // Declared before `xfs_` so that it is destroyed after it: the image goes away while the folder
  // it was mounted under still exists.
  TempTree tmp_;
  bridge::testing::XfsImage xfs_;
  std::string mnt_;
};

TEST_F(IncrementalClones, CloneWhoseOtherCopiesWentIsRelisted) {
  const std::vector<sharedCase> cases = {
      {"the other copy deleted: a plain file now",
       [](const std::string& r) {
         writeFile(r + "/a/orig", 200 << 10);
         cloneOrFail(r + "/a/orig", r + "/b/copy");
       },
       [](const std::string& r) {
         // Only orig's reference is left, and no listed folder meets the clone, so it goes to the
         // recheck. Clones skip the reading of a link count, so a is listed once, where the
         // similar hard link case needs 2.
         fs::remove(r + "/b/copy");
         return std::vector<std::string>{"b"};
       },
       {},
       -1,
       1},
      {"another copy outside the root: still a clone",
       [](const std::string& r) {
         writeFile(r + "/a/orig", 200 << 10);
         cloneOrFail(r + "/a/orig", r + "/b/copy");
         // This copy still shares orig's blocks after b/copy is deleted, but no scan meets it. The
         // recheck must therefore keep orig as a clone although the tree holds a single reference.
         cloneOrFail(r + "/a/orig", r + "-outside/copy");
       },
       [](const std::string& r) {
         fs::remove(r + "/b/copy");
         return std::vector<std::string>{"b"};
       },
       {},
       -1,
       1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    runCase(cases[i], mnt_ + "/case" + std::to_string(i));
  }
}

}  // namespace
}  // namespace brevane::scan
