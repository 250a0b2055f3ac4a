/*
 * Checks StagedStamp::of against real folders in a temporary directory: first paths that must give
 * no stamp, then one app folder changed step by step. The second test is a sequence in which later
 * stamps are compared with the earlier one, so its steps can't be reordered. It shows which field
 * gives away which change: newest for a touched file, count for an added one, fileID for a
 * replaced folder.
 */
#include "app/update/staged_stamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;
using files::testing::WriteText;

TEST(StagedStamp, NoneForWhatIsNotAFolder) {
  TempDir dir;
  WriteText(dir.path() + "/file", "x");
  fs::create_directory(dir.path() + "/folder");
  fs::create_directory_symlink(dir.path() + "/folder", dir.path() + "/link");
  for (const char* name : {"/file", "/missing", "/link"}) {
    EXPECT_EQ(StagedStamp::of(dir.path() + name), std::nullopt) << name;
  }
}

TEST(StagedStamp, NoticesEveryChange) {
  TempDir dir;
  const std::string app = dir.path() + "/.Brevane.app.new";
  fs::create_directory(app);
  struct stat st {};
  ASSERT_EQ(::stat(app.c_str(), &st), 0);
  auto empty = StagedStamp::of(app);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->fileID, st.st_ino);
  EXPECT_EQ(empty->count, 0);
  EXPECT_DOUBLE_EQ(empty->newest, st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9);

  fs::create_directories(app + "/Contents/MacOS");
  WriteText(app + "/Contents/MacOS/Brevane", "x");
  fs::create_symlink("MacOS", app + "/Contents/.hidden-link");
  // Every time set to the past, so that a change can only raise newest.
  const timespec old[2] = {{1000, 0}, {1000, 0}};
  for (const char* p :
       {"/Contents/MacOS/Brevane", "/Contents/MacOS", "/Contents", ""}) {
    ::utimensat(AT_FDCWD, (app + p).c_str(), old, AT_SYMLINK_NOFOLLOW);
  }
  auto before = StagedStamp::of(app);
  ASSERT_TRUE(before);
  // Counts Contents, MacOS, Brevane and .hidden-link. The app folder itself is left out, and the
  // link adds one entry without its target being counted again.
  EXPECT_EQ(before->count, 4);

  // Status-change times cannot be set back; the clock must move past them.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ::utimensat(AT_FDCWD, (app + "/Contents/MacOS/Brevane").c_str(), nullptr, 0);
  auto touched = StagedStamp::of(app);
  ASSERT_TRUE(touched);
  EXPECT_GT(touched->newest, before->newest);
  EXPECT_EQ(touched->count, 4);

  WriteText(app + "/Contents/MacOS/added", "y");
  EXPECT_EQ(StagedStamp::of(app)->count, 5);

  // The copy is made while the original still exists, so the two folders have different inodes.
  // Were the original removed first, its inode number could be reused and the last check would
  // fail.
  const std::string copy = dir.path() + "/copy";
  fs::copy(app, copy,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(app);
  fs::rename(copy, app);
  EXPECT_NE(StagedStamp::of(app)->fileID, before->fileID);
}

}  // namespace
}  // namespace brevane::kit
