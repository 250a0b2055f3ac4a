// Clone facts on a real XFS file system with reflinks, made on a loop
// device by the test (root only; skipped elsewhere).
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/batch.h"
#include "bridge/open_dir.h"
#include "bridge/temp_tree_for_test.h"
#include "bridge/xfs_image_for_test.h"
#include "gtest/gtest.h"

namespace brevane::bridge {
namespace {

using testing::TempTree;

// Creates or empties the file and returns it open for reading and writing; the caller closes it. A
// failed open or a short write gives -1.
int WriteData(const std::string& path, std::size_t bytes, char fill) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::string data(bytes, fill);
  if (fd >= 0 && write(fd, data.data(), data.size()) !=
                     static_cast<ssize_t>(data.size())) {
    close(fd);
    return -1;
  }
  // XFS may put off choosing blocks until writeback. Syncing here gives the file its extents
  // before a test clones it or reads its map.
  if (fd >= 0) fsync(fd);
  return fd;
}

class XfsClones : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty string means the mount worked; otherwise the text is the reason, and the test is
    // skipped rather than failed.
    if (std::string why = xfs_.Mount(tree_.path()); !why.empty()) {
      GTEST_SKIP() << why;
    }
    mnt_ = xfs_.path();
  }

  // The folder's records by name, read in bulk or, with `readdir`, by the
  // fallback reader.
  std::map<std::string, Record> List(const std::string& path,
                                     bool readdir = false) {
    // The map's keys own copies of the names. The Record values still refer to the name buffer of
    // the local batch, which is gone once this returns, so callers go by the key and leave
    // NameText alone.
    std::map<std::string, Record> out;
    auto dir = OpenDir(path, 0, 0);
    EXPECT_TRUE(dir);
    if (!dir) return out;
    Batch batch(65536);
    DirStream stream;
    if (readdir) {
      auto opened = OpenDirStream(dir->fd);
      EXPECT_TRUE(opened);
      if (opened) stream = std::move(*opened);
    }
    std::vector<Record> records;
    while (true) {
      records.clear();
      auto eof = readdir ? batch.ReadDir(stream, records)
                         : batch.ReadBulk(dir->fd, records);
      EXPECT_TRUE(eof);
      // EXPECT_TRUE does not stop the function, so a failed read has to leave the loop here,
      // before *eof is looked at.
      if (!eof || *eof) break;
      for (const Record& r : records) out[std::string(r.NameText())] = r;
    }
    close(dir->fd);
    return out;
  }

  // Members are destroyed in reverse order: the image goes first, while the folder it was mounted
  // with still exists.
  TempTree tree_;
  bridge::testing::XfsImage xfs_;
  std::string mnt_;
};

TEST_F(XfsClones, SharedExtentsGiveCloneFacts) {
  constexpr std::size_t kMiB = 1 << 20;
  int a = WriteData(mnt_ + "/a", kMiB, 'a');
  ASSERT_GE(a, 0);
  int b = open((mnt_ + "/b").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(ioctl(b, FICLONE, a), 0) << strerror(errno);
  int c = WriteData(mnt_ + "/c", kMiB, 'c');
  // Source descriptor, source offset, length and target offset: the first 512 KiB of c become
  // blocks of a, and the other 524,288 bytes stay c's own, the private size expected below.
  file_clone_range half{a, 0, kMiB / 2, 0};
  ASSERT_EQ(ioctl(c, FICLONERANGE, &half), 0) << strerror(errno);
  int d = WriteData(mnt_ + "/d", kMiB, 'd');
  int e = WriteData(mnt_ + "/empty", 0, 'e');
  for (int fd : {a, b, c, d, e}) close(fd);

  std::map<std::string, Record> by_name = List(mnt_);
  // operator[] adds a blank record for a name that was not listed. std::map keeps earlier
  // references valid through such insertions, so ra to re can be held together.
  const Record& ra = by_name["a"];
  const Record& rb = by_name["b"];
  for (const Record* r : {&ra, &rb}) {
    EXPECT_EQ(r->ExtFlags, kExtMayShareBlocks | kExtSharesAllBlocks);
    EXPECT_TRUE(r->Valid & kValidCloneID);
    EXPECT_TRUE(r->Valid & kValidExtFlags);
    EXPECT_TRUE(r->Valid & kValidPrivateSize);
    EXPECT_EQ(r->PrivateSize, 0u);
    EXPECT_NE(r->CloneID, 0u);
  }
  EXPECT_EQ(ra.CloneID, rb.CloneID);

  const Record& rc = by_name["c"];
  // A clone id goes with sharing everything: a file that shares just a part has the may-share flag
  // and no id.
  EXPECT_EQ(rc.ExtFlags, kExtMayShareBlocks) << "partly shared";
  EXPECT_FALSE(rc.Valid & kValidCloneID);
  EXPECT_EQ(rc.PrivateSize, kMiB / 2);

  const Record& rd = by_name["d"];
  EXPECT_EQ(rd.ExtFlags, 0u);
  EXPECT_TRUE(rd.Valid & kValidExtFlags);
  EXPECT_EQ(rd.PrivateSize, kMiB);

  const Record& re = by_name["empty"];
  EXPECT_EQ(re.ExtFlags, 0u);
  // The zeros alone could also come from a record nobody filled; the validity bit shows that the
  // facts were found.
  EXPECT_TRUE(re.Valid & kValidExtFlags);
  EXPECT_EQ(re.PrivateSize, 0u);
}

// XFS tells from a file's status whether its writes copy on write, which
// every file that shares blocks does; the others are not mapped. Small,
// empty, sparse and rewritten files, listed by both readers, still give
// the facts of their extent maps: a clone of one byte is found shared.
TEST_F(XfsClones, SmallAndSparseFilesGiveTheFactsOfTheirMaps) {
  constexpr std::size_t kData = 64 << 10;
  const std::string dir = mnt_ + "/t";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  auto path = [&dir](const char* name) { return dir + "/" + name; };
  auto clone = [&path](const char* from, const char* to) {
    int src = open(path(from).c_str(), O_RDONLY | O_CLOEXEC);
    int dst = open(path(to).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(ioctl(dst, FICLONE, src), 0) << to << ": " << strerror(errno);
    close(src);
    close(dst);
  };
  close(WriteData(path("one-byte"), 1, 'a'));
  close(WriteData(path("empty"), 0, 'e'));
  close(WriteData(path("sparse"), 0, 's'));
  // Growing an empty file by truncate writes no data, so it is 64 KiB long and one single hole,
  // with no block to share.
  ASSERT_EQ(truncate(path("sparse").c_str(), kData), 0) << strerror(errno);
  close(WriteData(path("one-byte-source"), 1, 's'));
  clone("one-byte-source", "one-byte-clone");
  {
    int fd =
        open(path("holed-source").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'h');
    // One 4,096-byte block at offset 65,536 makes a file of 69,632 bytes that begins with a hole.
    // The hole must not count against sharing all blocks: the table expects kAll for both copies.
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), kData),
              static_cast<ssize_t>(block.size()));
    fsync(fd);
    close(fd);
  }
  clone("holed-source", "holed-clone");
  close(WriteData(path("rewritten-source"), kData, 'r'));
  clone("rewritten-source", "rewritten-clone");
  // O_TRUNC in WriteData drops the shared blocks before the new data is written, which leaves
  // rewritten-source without a partner too; hence both rows expect no flags.
  close(WriteData(path("rewritten-clone"), kData, 'w'));  // its own blocks

  constexpr std::uint64_t kAll = kExtMayShareBlocks | kExtSharesAllBlocks;
  struct Case {
    const char* name;
    std::uint64_t ext_flags;
    const char* clone_of;  // the file whose clone id it has, if any
  };
  const Case cases[] = {
      {"one-byte", 0, nullptr},
      {"empty", 0, nullptr},
      {"sparse", 0, nullptr},
      {"one-byte-source", kAll, "one-byte-clone"},
      {"one-byte-clone", kAll, "one-byte-source"},
      {"holed-source", kAll, "holed-clone"},
      {"holed-clone", kAll, "holed-source"},
      {"rewritten-source", 0, nullptr},
      {"rewritten-clone", 0, nullptr},
  };
  for (bool readdir : {false, true}) {
    SCOPED_TRACE(readdir ? "readdir" : "bulk");
    std::map<std::string, Record> by_name = List(dir, readdir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(by_name.contains(c.name));
      const Record& r = by_name[c.name];
      EXPECT_EQ(r.Err, 0);
      EXPECT_TRUE(r.Valid & kValidExtFlags);
      EXPECT_TRUE(r.Valid & kValidPrivateSize);
      EXPECT_EQ(r.ExtFlags, c.ext_flags);
      if (c.clone_of == nullptr) {
        EXPECT_FALSE(r.Valid & kValidCloneID);
        // The expectation on the flags does not end the test, so a wrong value can arrive here.
        // The private size is held to the allocated size instead of an exact figure, since a
        // one-byte file takes up at least a whole block.
        if (r.ExtFlags == 0) {
          EXPECT_LE(r.PrivateSize, r.Alloc);
        }
        continue;
      }
      EXPECT_TRUE(r.Valid & kValidCloneID);
      EXPECT_NE(r.CloneID, 0u);
      EXPECT_EQ(r.CloneID, by_name[c.clone_of].CloneID);
      EXPECT_EQ(r.PrivateSize, 0u);
    }
  }
}

// Where files may share blocks a regular file is opened before its status
// is read. An entry replaced between the read of its name and its status
// is described as it is now, and a FIFO in a file's place neither blocks
// the listing nor is read.
TEST_F(XfsClones, EntryReplacedAfterItsNameIsStattedAsItIsNow) {
  constexpr std::size_t kData = 64 << 10;
  int src = WriteData(mnt_ + "/source", kData, 's');
  ASSERT_GE(src, 0);
  // replace runs once the old file is unlinked, so the path is free. kind is compared just when
  // err is 0: a vanished entry has no status to take a kind from.
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> replace;
    std::uint8_t kind;
    int err;
  };
  const std::vector<Case> cases = {
      {"to-fifo",
       [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       kKindOther, 0},
      {"to-dir",
       [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
       kKindDir, 0},
      {"to-symlink",
       [](const std::string& p) { ASSERT_EQ(symlink("source", p.c_str()), 0); },
       kKindSymlink, 0},
      {"to-clone",
       [src](const std::string& p) {
         int fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ioctl(fd, FICLONE, src), 0) << strerror(errno);
         close(fd);
       },
       kKindFile, 0},
      {"to-nothing", [](const std::string&) {}, 0, ENOENT},
  };
  // Each name starts as a regular file of 10 bytes, and has to exist before ReadNames so that the
  // batch holds it.
  for (const Case& c : cases) close(WriteData(mnt_ + "/" + c.name, 10, 'x'));
  auto dir = OpenDir(mnt_, 0, 0);
  ASSERT_TRUE(dir);
  Batch batch(65536);
  auto eof = batch.ReadNames(dir->fd);
  ASSERT_TRUE(eof);
  ASSERT_FALSE(*eof);
  // This is the gap under test: the names are in the batch, the statuses are not. Swapping the
  // files before ReadNames or after StatEntries would miss it.
  for (const Case& c : cases) {
    ASSERT_EQ(unlink((mnt_ + "/" + c.name).c_str()), 0);
    c.replace(mnt_ + "/" + c.name);
  }
  batch.StatEntries(dir->fd, 0, batch.pending());
  std::map<std::string, Record> by_name;
  for (std::size_t i = 0; i < batch.pending(); ++i) {
    Record r = batch.RecordAt(i);
    by_name[std::string(r.NameText())] = r;
  }
  close(dir->fd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(by_name.contains(c.name));
    const Record& r = by_name[c.name];
    EXPECT_EQ(r.Err, c.err);
    if (c.err != 0) continue;
    EXPECT_EQ(r.Kind, c.kind);
    // lstat does not follow links, so for to-symlink this is the inode of the link and not that of
    // source.
    struct stat st {};
    ASSERT_EQ(lstat((mnt_ + "/" + c.name).c_str(), &st), 0);
    EXPECT_EQ(r.FileID, static_cast<std::uint64_t>(st.st_ino));
  }
  // The old file had 10 bytes and no clone; 65,536 bytes and the clone id of source show that size
  // and sharing both come from the new file.
  const Record& clone = by_name["to-clone"];
  EXPECT_EQ(clone.ExtFlags, kExtMayShareBlocks | kExtSharesAllBlocks);
  EXPECT_EQ(clone.Logical, kData);
  EXPECT_EQ(clone.CloneID, by_name["source"].CloneID);
  close(src);
}

}  // namespace
}  // namespace brevane::bridge
