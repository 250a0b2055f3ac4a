// Clone facts on a real XFS file system with reflinks, made on a loop
// device by the test (root only; skipped elsewhere).
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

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

int WriteData(const std::string& path, std::size_t bytes, char fill) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::string data(bytes, fill);
  if (fd >= 0 && write(fd, data.data(), data.size()) !=
                     static_cast<ssize_t>(data.size())) {
    close(fd);
    return -1;
  }
  if (fd >= 0) fsync(fd);
  return fd;
}

class XfsClones : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = xfs_.Mount(tree_.path()); !why.empty()) {
      GTEST_SKIP() << why;
    }
    mnt_ = xfs_.path();
  }

  std::map<std::string, Record> List(const std::string& path) {
    std::map<std::string, Record> out;
    auto dir = OpenDir(path, 0, 0);
    EXPECT_TRUE(dir);
    if (!dir) return out;
    Batch batch(65536);
    std::vector<Record> records;
    while (true) {
      records.clear();
      auto eof = batch.ReadBulk(dir->fd, records);
      EXPECT_TRUE(eof);
      if (!eof || *eof) break;
      for (const Record& r : records) out[std::string(r.NameText())] = r;
    }
    close(dir->fd);
    return out;
  }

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
  file_clone_range half{a, 0, kMiB / 2, 0};
  ASSERT_EQ(ioctl(c, FICLONERANGE, &half), 0) << strerror(errno);
  int d = WriteData(mnt_ + "/d", kMiB, 'd');
  int e = WriteData(mnt_ + "/empty", 0, 'e');
  for (int fd : {a, b, c, d, e}) close(fd);

  std::map<std::string, Record> by_name = List(mnt_);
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
  EXPECT_EQ(rc.ExtFlags, kExtMayShareBlocks) << "partly shared";
  EXPECT_FALSE(rc.Valid & kValidCloneID);
  EXPECT_EQ(rc.PrivateSize, kMiB / 2);

  const Record& rd = by_name["d"];
  EXPECT_EQ(rd.ExtFlags, 0u);
  EXPECT_TRUE(rd.Valid & kValidExtFlags);
  EXPECT_EQ(rd.PrivateSize, kMiB);

  const Record& re = by_name["empty"];
  EXPECT_EQ(re.ExtFlags, 0u);
  EXPECT_TRUE(re.Valid & kValidExtFlags);
  EXPECT_EQ(re.PrivateSize, 0u);
}

}  // namespace
}  // namespace brevane::bridge
