/*
 * Checks directory listing end to end against real files in temporary trees. Folders are read
 * through Batch's bulk reader, its directory-stream fallback and StatPool's split stat work; the
 * list helpers copy every batch into Owned values before the next read. MixedFolder compares the
 * bulk listing with lstat, then uses that listing as the reference for the other two paths. The
 * remaining tests pin edge cases: unusual names, end reporting, entries that vanish between the
 * name and stat steps, old times, bad descriptors and mount points.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bridge/batch.h"
#include "bridge/open_dir.h"
#include "bridge/stat_pool.h"
#include "bridge/temp_tree_for_test.h"
#include "gtest/gtest.h"

namespace brevane::bridge {
namespace {

using testing::TempTree;

// A Record with its name copied, so lists can outlive their batch.
struct Owned {
  std::string name;
  // Once the batch is gone, the tests compare and print through the copied name and take no more
  // than the size from the record's own.
  Record r;
};

// A failed ASSERT here returns from this helper alone; the calling test goes on and shows the
// failure in its later checks.
void WriteFile(const std::string& path, std::size_t bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  std::string data(bytes, 'x');
  ASSERT_EQ(write(fd, data.data(), data.size()),
            static_cast<ssize_t>(data.size()));
  close(fd);
}

std::vector<Owned> Own(const std::vector<Record>& records) {
  std::vector<Owned> out;
  for (const Record& r : records) out.push_back({std::string(r.NameText()), r});
  return out;
}

void SortByName(std::vector<Owned>& v) {
  std::ranges::sort(v, {}, &Owned::name);
}

// Lists a whole folder with ReadBulk, copying every record at once.
std::vector<Owned> ListBulk(const std::string& path, std::size_t size = 4096) {
  auto dir = OpenDir(path, 0, 0);
  EXPECT_TRUE(dir) << (dir ? "" : dir.error().message());
  if (!dir) return {};
  Batch batch(size);
  std::vector<Owned> all;
  std::vector<Record> records;
  for (;;) {
    records.clear();
    auto eof = batch.ReadBulk(dir->fd, records);
    EXPECT_TRUE(eof) << (eof ? "" : eof.error().message());
    if (!eof || *eof) break;
    // An empty batch must come with the end or an error: bv_read_names reads again when a call
    // yields just "." and "..".
    EXPECT_FALSE(records.empty());
    // Copied before the next read, which reuses the batch's buffers.
    for (Owned& o : Own(records)) all.push_back(std::move(o));
  }
  close(dir->fd);
  return all;
}

// Gives the same list as ListBulk but through a directory stream. bv_readdir_open works on a
// duplicate descriptor, so closing the stream does not close the folder's own one.
std::vector<Owned> ListFallback(const std::string& path,
                                std::size_t size = 4096) {
  auto dir = OpenDir(path, 0, 0);
  EXPECT_TRUE(dir);
  if (!dir) return {};
  auto stream = OpenDirStream(dir->fd);
  EXPECT_TRUE(stream);
  Batch batch(size);
  std::vector<Owned> all;
  std::vector<Record> records;
  for (;;) {
    records.clear();
    auto eof = batch.ReadDir(*stream, records);
    EXPECT_TRUE(eof);
    if (!eof || *eof) break;
    for (Owned& o : Own(records)) all.push_back(std::move(o));
  }
  stream->Close();
  stream->Close();  // a second close does nothing
  close(dir->fd);
  return all;
}

// Lists the open folder fd from its start with the pool's ReadBulk.
std::vector<Owned> ListSplit(StatPool& pool, int fd) {
  // Callers list the same descriptor repeatedly. A finished listing leaves its offset at the end,
  // so without the rewind the next round would find no entries.
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
  Batch batch(65536);
  std::vector<Owned> all;
  std::vector<Record> records;
  for (;;) {
    records.clear();
    auto eof = pool.ReadBulk(fd, batch, records);
    EXPECT_TRUE(eof);
    if (!eof || *eof) break;
    for (Owned& o : Own(records)) all.push_back(std::move(o));
  }
  return all;
}

// Everything compared except the name, which ExpectSameRecords checks itself. Values whose valid
// bit is unset are compared too, so the readers must also agree on what they leave at zero.
auto Fields(const Record& r) {
  return std::make_tuple(r.Kind, r.FileID, r.Crtime, r.Mtime, r.Flags,
                         r.EntryCount, r.LinkCount, r.Valid, r.Err,
                         r.MountPoint, r.OtherDevice, r.Logical, r.Alloc,
                         r.CloneID, r.ExtFlags, r.PrivateSize);
}

// Takes copies because it sorts them: the order of entries is not part of what the readers must
// agree on. The size check must stop the function, since the loop indexes both lists.
void ExpectSameRecords(std::vector<Owned> a, std::vector<Owned> b) {
  SortByName(a);
  SortByName(b);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(Fields(a[i].r), Fields(b[i].r)) << a[i].name;
  }
}

// A folder with one entry of every kind, hard links and enough files to
// need several batches of the smallest size.
class MixedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tree_.path().empty());
    // Sizes run from 0 for f0 to 11063 for f299, so a file with no data is covered. A directory
    // record takes at least 24 bytes, so 4096 bytes hold at most 170 and the 306 entries cannot
    // arrive in one read.
    for (int i = 0; i < 300; ++i) {
      WriteFile(tree_ / ("f" + std::to_string(i)), i * 37);
    }
    WriteFile(tree_ / "big", 1 << 20);
    ASSERT_EQ(link((tree_ / "big").c_str(), (tree_ / "big-link").c_str()), 0);
    ASSERT_EQ(mkdir((tree_ / "sub").c_str(), 0700), 0);
    WriteFile(tree_ / "sub/inner", 10);
    ASSERT_EQ(symlink("sub", (tree_ / "to-sub").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", (tree_ / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((tree_ / "pipe").c_str(), 0600), 0);
  }
  TempTree tree_;
};

TEST_F(MixedFolder, ListsEveryEntryOnceWithItsFacts) {
  std::vector<Owned> all = ListBulk(tree_.path());
  // The six are big, big-link, sub, to-sub, dangling and pipe; sub/inner is not counted because a
  // listing does not descend.
  ASSERT_EQ(all.size(), 300u + 6u);
  std::map<std::string, Record> by_name;
  for (const Owned& o : all) {
    EXPECT_TRUE(by_name.emplace(o.name, o.r).second) << "twice: " << o.name;
  }
  for (const auto& [name, r] : by_name) {
    struct stat st;
    // lstat matches the no-follow statx of the listing; following links would fail on dangling and
    // describe the folder behind to-sub.
    ASSERT_EQ(lstat((tree_ / name).c_str(), &st), 0) << name;
    EXPECT_EQ(r.Err, 0) << name;
    EXPECT_EQ(r.FileID, st.st_ino) << name;
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    EXPECT_EQ(r.Alloc, static_cast<std::uint64_t>(st.st_blocks) * 512) << name;
    EXPECT_EQ(r.Mtime,
              st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
    EXPECT_TRUE(r.Valid & kValidIdentity);
    EXPECT_TRUE(r.Valid & kValidAlloc);
    EXPECT_FALSE(r.Valid & kValidEntryCount) << "not faked";
    if (S_ISDIR(st.st_mode)) {
      EXPECT_EQ(r.Kind, kKindDir);
      EXPECT_TRUE(r.Valid & kValidMountPoint);
      EXPECT_FALSE(r.MountPoint);
      // FillStatus returns for a directory before it reaches link count and size, even though
      // statx supplied them.
      EXPECT_FALSE(r.Valid & (kValidLinkCount | kValidLogical));
    } else {
      EXPECT_EQ(r.LinkCount, st.st_nlink) << name;
      EXPECT_EQ(r.Logical, static_cast<std::uint64_t>(st.st_size)) << name;
      EXPECT_TRUE(r.Valid & kValidLinkCount);
      EXPECT_TRUE(r.Valid & kValidLogical);
      // Files here never share blocks, and say so exactly.
      EXPECT_TRUE(r.Valid & kValidExtFlags) << name;
      // Zero is a definite answer here, not a missing one. FillCloneFacts leaves the valid bit
      // unset on a file system of unknown sharing class, so the temporary tree must lie on one
      // that SharingOfFsType knows.
      EXPECT_EQ(r.ExtFlags, 0u);
      EXPECT_FALSE(r.Valid & kValidCloneID);
    }
  }
  EXPECT_EQ(by_name["big"].Kind, kKindFile);
  EXPECT_EQ(by_name["big"].LinkCount, 2u);
  EXPECT_EQ(by_name["big"].FileID, by_name["big-link"].FileID);
  EXPECT_EQ(by_name["to-sub"].Kind, kKindSymlink);
  // The size of a symbolic link is the length of its target text, and "sub" has three bytes.
  EXPECT_EQ(by_name["to-sub"].Logical, 3u) << "the link itself, not sub";
  EXPECT_EQ(by_name["dangling"].Kind, kKindSymlink);
  EXPECT_EQ(by_name["pipe"].Kind, kKindOther);
  EXPECT_EQ(by_name["f5"].Logical, 5u * 37);
}

TEST_F(MixedFolder, FallbackAndSplitStatGiveTheSameRecords) {
  std::vector<Owned> bulk = ListBulk(tree_.path());
  ExpectSameRecords(bulk, ListFallback(tree_.path()));
  // A larger buffer moves the batch boundaries, which must not change any record.
  ExpectSameRecords(bulk, ListFallback(tree_.path(), 65536));

  // Declared outside the pool's scope because the hook holds a reference to it, and read after the
  // pool is destroyed so that no helper is still starting.
  std::atomic<int> started{0};
  {
    StatPool pool(4, [&] { ++started; });
    auto dir = OpenDir(tree_.path(), 0, 0);
    ASSERT_TRUE(dir);
    for (int round = 0; round < 20; ++round) {  // also reuse the pool
      ExpectSameRecords(bulk, ListSplit(pool, dir->fd));
    }
    close(dir->fd);
  }
  // The caller is one of the pool's four workers, which leaves three helpers. The count stays at
  // three after 20 rounds because they are kept between batches.
  EXPECT_EQ(started.load(), 3) << "every helper ran the start hook";
}

// A pool told how many listers wait splits a batch only while some do:
// with none waiting (every core lists a folder of its own) it starts no
// helper and the caller stats the batch alone, with the same records.
TEST_F(MixedFolder, SplitStatWaitsForIdleListers) {
  std::vector<Owned> bulk = ListBulk(tree_.path());
  struct Case {
    int idle;
    // Whether any helper starts, not how many; the exact number is left open.
    bool helpers;
  };
  // A negative count must act like zero, and 8 asks for more helpers than a pool of four has.
  for (const Case c : {Case{0, false}, Case{-1, false}, Case{1, true},
                       Case{3, true}, Case{8, true}}) {
    SCOPED_TRACE("idle listers " + std::to_string(c.idle));
    auto idle = std::make_shared<std::atomic<int>>(c.idle);
    std::atomic<int> started{0};
    {
      StatPool pool(
          4, [&] { ++started; }, idle);
      auto dir = OpenDir(tree_.path(), 0, 0);
      ASSERT_TRUE(dir);
      ExpectSameRecords(bulk, ListSplit(pool, dir->fd));
      close(dir->fd);
    }
    // The pool is gone, so every helper it started has run its hook.
    EXPECT_EQ(started.load() > 0, c.helpers);
  }
}

TEST(Listing, OddNames) {
  TempTree tree;
  // Names are plain bytes and must come back unchanged. "..." guards the dot filter: IsDots needs
  // a zero byte at index 2, finds another dot and so keeps the entry.
  std::vector<std::string> names = {
      std::string(255, 'n'),           // the longest name
      std::string("caf\xe9", 4),       // Latin-1, not UTF-8
      std::string("\xff\xfe\x80", 3),  // no text at all
      std::string("new\nline"),       std::string(" "), std::string("..."),
  };
  for (const std::string& n : names) WriteFile(tree / n, 1);
  std::vector<Owned> bulk = ListBulk(tree.path());
  std::vector<std::string> got;
  for (const Owned& o : bulk) {
    got.push_back(o.name);
    EXPECT_EQ(o.r.Err, 0);
    // The stored length leaves out the zero byte that follows the name in the buffer.
    EXPECT_EQ(o.r.Name.size(), o.name.size());
  }
  std::ranges::sort(got);
  std::ranges::sort(names);
  EXPECT_EQ(got, names);
  ExpectSameRecords(bulk, ListFallback(tree.path()));
}

// Even an empty folder holds "." and "..", so the reader must skip them and read on to the end
// within the first call.
TEST(Listing, EmptyFolderEndsAtOnce) {
  TempTree tree;
  auto dir = OpenDir(tree.path(), 0, 0);
  ASSERT_TRUE(dir);
  Batch batch(4096);
  std::vector<Record> records;
  auto eof = batch.ReadBulk(dir->fd, records);
  ASSERT_TRUE(eof);
  EXPECT_TRUE(*eof);
  EXPECT_TRUE(records.empty());
  // The bulk read left the descriptor at its end; bv_readdir_open rewinds before it reads, so the
  // stream starts afresh.
  auto stream = OpenDirStream(dir->fd);
  ASSERT_TRUE(stream);
  eof = batch.ReadDir(*stream, records);
  ASSERT_TRUE(eof);
  EXPECT_TRUE(*eof);
  EXPECT_TRUE(records.empty());
  close(dir->fd);
}

// bv_readdir_names stops when its slots are full, before readdir can return null. The end
// therefore shows in the following call, which fills nothing.
TEST(Listing, FallbackBatchEndingAtTheEndReportsEndNextTime) {
  TempTree tree;
  Batch batch(4096);
  // Names this short make the slots run out before the name buffer does, which the size check
  // below depends on.
  for (std::size_t i = 0; i < batch.slots(); ++i) {
    WriteFile(tree / ("e" + std::to_string(i)), 0);
  }
  auto dir = OpenDir(tree.path(), 0, 0);
  ASSERT_TRUE(dir);
  auto stream = OpenDirStream(dir->fd);
  ASSERT_TRUE(stream);
  std::vector<Record> records;
  auto eof = batch.ReadDir(*stream, records);
  ASSERT_TRUE(eof);
  EXPECT_FALSE(*eof);
  EXPECT_EQ(records.size(), batch.slots());
  records.clear();
  eof = batch.ReadDir(*stream, records);
  ASSERT_TRUE(eof);
  EXPECT_TRUE(*eof);
  EXPECT_TRUE(records.empty());
  close(dir->fd);
}

// Runs the name and stat steps separately so that a file can be removed between them. The failure
// must stay in that entry's record and leave its neighbour complete.
TEST(Listing, VanishedEntryCarriesItsErrorAlone) {
  TempTree tree;
  WriteFile(tree / "stays", 100);
  WriteFile(tree / "goes", 100);
  auto dir = OpenDir(tree.path(), 0, 0);
  ASSERT_TRUE(dir);
  Batch batch(4096);
  auto eof = batch.ReadNames(dir->fd);
  ASSERT_TRUE(eof);
  ASSERT_FALSE(*eof);
  ASSERT_EQ(unlink((tree / "goes").c_str()), 0);
  batch.StatEntries(dir->fd, 0, batch.pending());
  std::vector<Record> records;
  batch.AppendRecords(records);
  close(dir->fd);
  ASSERT_EQ(records.size(), 2u);
  for (const Record& r : records) {
    if (r.NameText() == "goes") {
      // When statx fails, bv_stat_entry sets the error and returns before FillStatus, so what
      // remains is what AddName stored: the name, inode number and provisional kind.
      EXPECT_EQ(r.Err, ENOENT);
      EXPECT_EQ(r.Valid, 0u);
      EXPECT_EQ(r.Alloc, 0u);
      // KindOfDtype tells just directories from the rest; a regular file becomes kKindFile only
      // after a successful statx.
      EXPECT_EQ(r.Kind, kKindOther);
      EXPECT_NE(r.FileID, 0u) << "the directory entry's inode";
    } else {
      EXPECT_EQ(r.Err, 0);
      EXPECT_EQ(r.Logical, 100u);
    }
  }
}

TEST(Listing, MtimeBefore1970IsNegative) {
  TempTree tree;
  WriteFile(tree / "old", 1);
  timespec times[2] = {{-1000, 5}, {-1000, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tree / "old").c_str(), times, 0), 0);
  std::vector<Owned> all = ListBulk(tree.path());
  ASSERT_EQ(all.size(), 1u);
  // Nanoseconds count forward even from a negative second: -1000 s plus 5 ns is -999999999995.
  EXPECT_EQ(all[0].r.Mtime, -1000LL * 1'000'000'000 + 5);
}

TEST(Listing, ReadOnAClosedOrWrongDescriptorFails) {
  Batch batch(4096);
  std::vector<Record> records;
  auto eof = batch.ReadBulk(-1, records);
  ASSERT_FALSE(eof);
  EXPECT_EQ(eof.error().sys_errno(), EBADF);
  // A valid descriptor that is not a folder, so the error comes from the directory read and not
  // from the descriptor.
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  eof = batch.ReadBulk(fd, records);
  ASSERT_FALSE(eof);
  EXPECT_EQ(eof.error().sys_errno(), ENOTDIR);
  close(fd);
  EXPECT_TRUE(records.empty());
}

// Mounts fs on a folder of the tree; skips when this process may not mount.
class MountPoints : public ::testing::Test {
 protected:
  void TearDown() override {
    // Detaching works even while a mount is busy. TearDown runs before tree_ is destroyed, so the
    // mounts are off the tree by then.
    for (const std::string& m : mounted_) umount2(m.c_str(), MNT_DETACH);
  }
  bool Mount(const char* source, const std::string& target, const char* type,
             unsigned long flags) {
    // Failed mounts are not recorded, so TearDown leaves them alone, and errno stays set for the
    // caller's skip message.
    if (mount(source, target.c_str(), type, flags, nullptr) != 0) return false;
    mounted_.push_back(target);
    return true;
  }
  std::vector<std::string> mounted_;
  TempTree tree_;
};

// Separates the two flags: MountPoint marks any mount root, OtherDevice a change of device. A bind
// mount within one file system keeps the device number, so just the mount-root attribute from
// statx reveals it; tmpfs has its own device and sets both.
TEST_F(MountPoints, BindAndOtherFileSystemAreFlagged) {
  ASSERT_EQ(mkdir((tree_ / "src").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((tree_ / "bind").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((tree_ / "tmpfs").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((tree_ / "plain").c_str(), 0700), 0);
  if (!Mount((tree_ / "src").c_str(), tree_ / "bind", nullptr, MS_BIND)) {
    GTEST_SKIP() << "cannot mount here: " << strerror(errno);
  }
  // A skip here still unmounts the bind mount, since TearDown runs for skipped tests too.
  if (!Mount("none", tree_ / "tmpfs", "tmpfs", 0)) {
    GTEST_SKIP() << "cannot mount tmpfs: " << strerror(errno);
  }
  std::vector<Owned> bulk = ListBulk(tree_.path());
  std::map<std::string, Record> by_name;
  for (const Owned& o : bulk) by_name[o.name] = o.r;
  EXPECT_TRUE(by_name["bind"].MountPoint) << "same device, a mount root";
  EXPECT_TRUE(by_name["tmpfs"].MountPoint);
  EXPECT_FALSE(by_name["plain"].MountPoint);
  EXPECT_FALSE(by_name["src"].MountPoint);
  EXPECT_FALSE(by_name["bind"].OtherDevice);
  EXPECT_TRUE(by_name["tmpfs"].OtherDevice);
  EXPECT_FALSE(by_name["plain"].OtherDevice);
  ExpectSameRecords(bulk, ListFallback(tree_.path()));
}

}  // namespace
}  // namespace brevane::bridge
