// Clone accounting end to end: a real XFS file system with reflinks, made
// on a loop device by the test (root only; skipped with a reason
// elsewhere), scanned, saved as an index and read back.
//
// The layout, with M = 1 MiB:
//   a/orig      4 M of data
//   b/full      a whole-file clone of a/orig (FICLONE)
//   c/partial   a clone of a/orig with 1 M rewritten: 3 M shared, 1 M own
//   d/plain     2 M of data shared with nothing
//   e/one       1 M of data, and e/two, a whole-file clone of it
// so the disk holds 4 + 1 + 2 + 1 = 8 M of file data.
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/temp_tree_for_test.h"
#include "bridge/xfs_image_for_test.h"
#include "bvx/reader.h"
#include "bvx/shared.h"
#include "bvx/types.h"
#include "scan/aggregate.h"
#include "scan/scan.h"
#include "scan/write_index.h"


namespace brevane::scan {
namespace {

using bridge::testing::TempTree;

constexpr std::uint64_t kMiB = 1 << 20;

// Writes bytes of fill at offset and makes them durable, so that the
// blocks are allocated (not delayed) before anything looks at them.
bool writeAt(int fd, std::uint64_t offset, std::uint64_t bytes, char fill) {
  const std::string data(bytes, fill);
  return pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset)) ==
             static_cast<ssize_t>(data.size()) &&
         fsync(fd) == 0;
}

int create(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

std::uint64_t allocOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

std::uint64_t inodeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_ino;
}

// Bytes in use on the file system that holds path, after flushing it.
std::uint64_t usedBytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
  struct statvfs sv {};
  if (statvfs(path.c_str(), &sv) != 0) return 0;
  return (sv.f_blocks - sv.f_bfree) * sv.f_frsize;
}

// st_blocks * 512 summed over everything below root (root itself left out,
// as the scan gives the root no own bytes).
std::uint64_t blocksBelow(const std::string& root) {
  static std::uint64_t sum;
  sum = 0;
  nftw(
      root.c_str(),
      [](const char*, const struct stat* st, int, struct FTW* ftw) {
        if (ftw->level > 0)
          sum += static_cast<std::uint64_t>(st->st_blocks) * 512;
        return 0;
      },
      16, FTW_PHYS);
  return sum;
}

Options optionsFor(const std::string& root) {
  Options opt;
  opt.Root = root;
  opt.Workers = 3;
  opt.SpillDir = "/tmp";
  return opt;
}

tree::NodeID childNamed(const tree::Tree& tr, tree::NodeID parent,
                        std::string_view name) {
  for (tree::NodeID c : tr.Children(parent)) {
    if (tr.Name(c) == name) return c;
  }
  return tree::NoNode;
}

// The three sizes of one folder, and whether its exclusive size is only
// an estimate.
struct Sizes {
  std::string folder;  // "" for the scan's root
  std::uint64_t attributed = 0;
  std::uint64_t naive = 0;
  std::uint64_t exclusive = 0;
  bool approx = false;
};

class CloneScan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = xfs_.Mount(tmp_.path()); !why.empty()) {
      GTEST_SKIP() << why;
    }
    mnt_ = xfs_.path();
  }

  // Makes the layout of the file comment.
  void makeFolders() {
    for (const char* d : {"a", "b", "c", "d", "e"}) {
      ASSERT_EQ(mkdir((mnt_ + "/" + d).c_str(), 0700), 0) << d;
    }
    int orig = create(mnt_ + "/a/orig");
    ASSERT_GE(orig, 0);
    ASSERT_TRUE(writeAt(orig, 0, 4 * kMiB, 'o'));
    int full = create(mnt_ + "/b/full");
    ASSERT_EQ(ioctl(full, FICLONE, orig), 0) << std::strerror(errno);
    int partial = create(mnt_ + "/c/partial");
    ASSERT_EQ(ioctl(partial, FICLONE, orig), 0) << std::strerror(errno);
    ASSERT_TRUE(writeAt(partial, kMiB, kMiB, 'p'));
    int plain = create(mnt_ + "/d/plain");
    ASSERT_TRUE(writeAt(plain, 0, 2 * kMiB, 'd'));
    int one = create(mnt_ + "/e/one");
    ASSERT_TRUE(writeAt(one, 0, kMiB, 'e'));
    int two = create(mnt_ + "/e/two");
    ASSERT_EQ(ioctl(two, FICLONE, one), 0) << std::strerror(errno);
    for (int fd : {orig, full, partial, plain, one, two}) close(fd);
    // The figures below rest on these allocations.
    ASSERT_EQ(allocOf(mnt_ + "/a/orig"), 4 * kMiB);
    ASSERT_EQ(allocOf(mnt_ + "/b/full"), 4 * kMiB);
    ASSERT_EQ(allocOf(mnt_ + "/c/partial"), 4 * kMiB);
    ASSERT_EQ(allocOf(mnt_ + "/d/plain"), 2 * kMiB);
    ASSERT_EQ(allocOf(mnt_ + "/e/one"), kMiB);
    ASSERT_EQ(allocOf(mnt_ + "/e/two"), kMiB);
  }

  std::uint64_t own(const std::string& folder) {
    return allocOf(mnt_ + "/" + folder);
  }

  static void checkTree(const ScanResult& res, const std::vector<Sizes>& want) {
    const tree::Tree& tr = *res.Tree;
    for (const Sizes& w : want) {
      SCOPED_TRACE("folder \"" + w.folder + "\" in the scan's tree");
      tree::NodeID id =
          w.folder.empty() ? res.Root : childNamed(tr, res.Root, w.folder);
      ASSERT_NE(id, tree::NoNode);
      EXPECT_EQ(tr.Subtree(id).Alloc, w.attributed);
      EXPECT_EQ(tr.Naive(id), w.naive);
      EXPECT_EQ(tr.Exclusive(id), w.exclusive);
      EXPECT_EQ((tr.Flags(id) & kFlagExclusiveApprox) != 0, w.approx);
    }
  }

  static bvx::NodeID indexNode(const bvx::Index& x, const std::string& name) {
    if (name.empty()) return 0;
    const bvx::Bytes component(
        reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    return x.Resolve({&component, 1}).value_or(0xFFFFFFFFu);
  }

  static void checkIndex(const bvx::Index& x, const std::vector<Sizes>& want) {
    for (const Sizes& w : want) {
      SCOPED_TRACE("folder \"" + w.folder + "\" read back from the index");
      const bvx::NodeID id = indexNode(x, w.folder);
      auto d = x.Node(id);
      ASSERT_TRUE(d) << d.error().message();
      EXPECT_EQ(d->Sub.Alloc, w.attributed);
      EXPECT_EQ(d->SubNaive, w.naive);
      EXPECT_EQ(d->SubExclusive, w.exclusive);
      EXPECT_EQ((d->Flags & bvx::kFlagExclusiveApprox) != 0, w.approx);
    }
  }

  TempTree tmp_;
  bridge::testing::XfsImage xfs_;
  std::string mnt_;
};

// Scanning the volume's root: every copy of a clone lies inside the scan,
// but c/partial shares blocks with the a/b group without belonging to it,
// so the groups' exclusive bytes are only estimates.
TEST_F(CloneScan, VolumeRootScanCountsClonesOnceAndFreesOnlyOwnBlocks) {
  const std::uint64_t usedBefore = usedBytes(mnt_);
  makeFolders();
  if (HasFatalFailure()) return;
  const std::uint64_t usedAfter = usedBytes(mnt_);
  const std::uint64_t oa = own("a"), ob = own("b"), oc = own("c"),
                      od = own("d"), oe = own("e");
  // The group {a/orig, b/full} is charged to the reference in the folder
  // with the lower file id.
  const bool aOwns = inodeOf(mnt_ + "/a") < inodeOf(mnt_ + "/b");
  const std::uint64_t charged = 4 * kMiB;

  const std::vector<Sizes> want = {
      // a/orig and b/full are one clone group: attributed once, to its
      // owner; naive counts both references; deleting either folder alone
      // frees nothing (the other copy keeps the blocks), so their
      // exclusive sizes are their own bytes only, and exact (the group's
      // estimate lands on the root, the common ancestor).
      {"a", oa + (aOwns ? charged : 0), oa + 4 * kMiB, oa, false},
      {"b", ob + (aOwns ? 0 : charged), ob + 4 * kMiB, ob, false},
      // A partial clone is a plain file to attribution (all 4 M) but
      // frees only its 1 M of private blocks, which is a figure the
      // folder cannot know for certain: approximate.
      {"c", oc + 4 * kMiB, oc + 4 * kMiB, oc + kMiB, true},
      {"d", od + 2 * kMiB, od + 2 * kMiB, od + 2 * kMiB, false},
      // A clone group within one folder: both references are there, so
      // deleting the folder frees the group's 1 M; approximate, as the
      // scan cannot tell which groups c/partial shares with.
      {"e", oe + kMiB, oe + 2 * kMiB, oe + kMiB, true},
      // The root: attributed 4 (a/b) + 4 (c) + 2 + 1 (e) = 11 M; naive
      // 4 + 4 + 4 + 2 + 2 = 16 M; exclusive 4 (the a/b group, placed at
      // the lowest common ancestor of its references) + 1 + 2 + 1 = 8 M;
      // approximate because c is.
      {"", oa + ob + oc + od + oe + 11 * kMiB,
       oa + ob + oc + od + oe + 16 * kMiB, oa + ob + oc + od + oe + 8 * kMiB,
       true},
  };

  auto res = Scan(nullptr, optionsFor(mnt_));
  ASSERT_TRUE(res) << res.error().message();
  ASSERT_TRUE(res->Tree->Complete(res->Root));
  EXPECT_EQ(res->Stats.Errors, 0);
  EXPECT_EQ(res->Stats.SharedObjects, 2) << "the a/b group and the e group";
  checkTree(*res, want);

  const Sizes& root = want.back();
  // Naive is what every reference allocates: the sum of st_blocks of all
  // files and folders (du would count each clone's blocks once per file
  // too, but only after skipping hard links; st_blocks has no such rule).
  EXPECT_EQ(res->Tree->Naive(res->Root), blocksBelow(mnt_));
  // The file system's own count of used bytes grew by the file data the
  // disk holds (8 M, the root's exclusive size) plus a little metadata:
  // inode chunks and the reference-count and reverse-mapping btrees.
  const std::uint64_t grew = usedAfter - usedBefore;
  EXPECT_GE(grew, root.exclusive);
  EXPECT_LE(grew, root.exclusive + kMiB) << "metadata only";
  // Attributed counts the partial clone's 3 M of shared blocks a second
  // time (it is not a member of the group), by design.
  EXPECT_EQ(root.attributed - root.exclusive, 3 * kMiB);

  TempTree out;
  const std::string path = out / "clones.bvx";
  bvx::Meta meta;
  meta.Created = 1'700'000'000'000'000'000;
  Status written = WriteIndex(*res, path, meta);
  ASSERT_TRUE(written) << written.error().message();
  auto x = bvx::Index::Open(path);
  ASSERT_TRUE(x) << x.error().message();
  Status verified = x->Verify();
  ASSERT_TRUE(verified) << verified.error().message();
  checkIndex(*x, want);

  // The shared-objects file holds the two groups, each with both
  // references, owned by the folder that was charged, and approximate.
  ASSERT_TRUE(x->VerifyShared());
  auto count = x->SharedLen();
  ASSERT_TRUE(count);
  ASSERT_EQ(*count, 2u);
  for (std::uint32_t n = 0; n < *count; ++n) {
    auto o = x->SharedObject(n);
    ASSERT_TRUE(o) << o.error().message();
    EXPECT_EQ(o->Refs, 2u);
    EXPECT_EQ(o->Flags & (bvx::kObjectClone | bvx::kObjectApprox),
              bvx::kObjectClone | bvx::kObjectApprox);
    const std::string owner = o->Alloc == 4 * kMiB ? (aOwns ? "a" : "b") : "e";
    EXPECT_EQ(o->Owner, indexNode(*x, owner)) << "object " << n;
  }
  EXPECT_TRUE(res->Close());
}

// Two full copies in one folder, a partly edited third copy elsewhere:
// deleting the folder frees only what the edited copy does not share.
// The group's figure (all 4 M) cannot say so, so it must not claim to be
// exact.
TEST_F(CloneScan, GroupSharedWithAPartialCloneIsApproximate) {
  ASSERT_EQ(mkdir((mnt_ + "/x").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((mnt_ + "/y").c_str(), 0700), 0);
  int orig = create(mnt_ + "/x/orig");
  ASSERT_TRUE(writeAt(orig, 0, 4 * kMiB, 'o'));
  int full = create(mnt_ + "/x/full");
  ASSERT_EQ(ioctl(full, FICLONE, orig), 0) << std::strerror(errno);
  int partial = create(mnt_ + "/y/partial");
  ASSERT_EQ(ioctl(partial, FICLONE, orig), 0) << std::strerror(errno);
  ASSERT_TRUE(writeAt(partial, kMiB, kMiB, 'p'));
  for (int fd : {orig, full, partial}) close(fd);
  const std::uint64_t ox = own("x"), oy = own("y");
  auto res = Scan(nullptr, optionsFor(mnt_));
  ASSERT_TRUE(res) << res.error().message();
  // x: the group, 4 M once; really frees 1 M (y/partial keeps 3 M).
  // y: 4 M attributed, 1 M private. Root: 4 + 1 = 5 M freed, exactly what
  // the disk holds, but resting on the estimates below it.
  checkTree(*res, {{"x", ox + 4 * kMiB, ox + 8 * kMiB, ox + 4 * kMiB, true},
                   {"y", oy + 4 * kMiB, oy + 4 * kMiB, oy + kMiB, true},
                   {"", ox + oy + 8 * kMiB, ox + oy + 12 * kMiB,
                    ox + oy + 5 * kMiB, true}});
  EXPECT_TRUE(res->Close());
}

// Whole-file clones alone, at the volume's root: the group's bytes are
// freed exactly when its common folder goes.
TEST_F(CloneScan, GroupOfWholeClonesAtTheVolumeRootIsExact) {
  ASSERT_EQ(mkdir((mnt_ + "/e").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((mnt_ + "/d").c_str(), 0700), 0);
  int one = create(mnt_ + "/e/one");
  ASSERT_TRUE(writeAt(one, 0, kMiB, 'e'));
  int two = create(mnt_ + "/e/two");
  ASSERT_EQ(ioctl(two, FICLONE, one), 0) << std::strerror(errno);
  int plain = create(mnt_ + "/d/plain");
  ASSERT_TRUE(writeAt(plain, 0, 2 * kMiB, 'd'));
  for (int fd : {one, two, plain}) close(fd);
  const std::uint64_t od = own("d"), oe = own("e");
  auto res = Scan(nullptr, optionsFor(mnt_));
  ASSERT_TRUE(res) << res.error().message();
  checkTree(*res, {{"e", oe + kMiB, oe + 2 * kMiB, oe + kMiB, false},
                   {"d", od + 2 * kMiB, od + 2 * kMiB, od + 2 * kMiB, false},
                   {"", od + oe + 3 * kMiB, od + oe + 4 * kMiB,
                    od + oe + 3 * kMiB, false}});
  EXPECT_TRUE(res->Close());
}

// Below the volume's root a clone may share with files outside the scan,
// so the group's exclusive bytes stand, but as an estimate.
TEST_F(CloneScan, CloneGroupBelowTheVolumeRootIsApproximate) {
  makeFolders();
  if (HasFatalFailure()) return;
  auto res = Scan(nullptr, optionsFor(mnt_ + "/e"));
  ASSERT_TRUE(res) << res.error().message();
  // e/one and e/two: 1 M attributed once, 2 M naive, 1 M freed with e
  // (the scan's root gets no own bytes).
  checkTree(*res, {{"", kMiB, 2 * kMiB, kMiB, true}});

  TempTree out;
  const std::string path = out / "e.bvx";
  Status written = WriteIndex(*res, path, bvx::Meta{});
  ASSERT_TRUE(written) << written.error().message();
  auto x = bvx::Index::Open(path);
  ASSERT_TRUE(x) << x.error().message();
  ASSERT_TRUE(x->Verify());
  checkIndex(*x, {{"", kMiB, 2 * kMiB, kMiB, true}});
  auto o = x->SharedObject(0);
  ASSERT_TRUE(o) << o.error().message();
  EXPECT_EQ(o->Flags & bvx::kObjectApprox, bvx::kObjectApprox);
  EXPECT_TRUE(res->Close());
}

}  // namespace
}  // namespace brevane::scan
