#include "files/own_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "files/temp_dir_for_test.h"
#include "files/temp_file.h"

namespace brevane::files {
namespace {

// Lock files and logs are opened for writing and created; a FIFO in their
// place used to block the open until a reader or writer came.
TEST(OwnFileTest, EveryOpenModeRefusesWhatIsNotARegularFile) {
  testing::TempDir tmp;
  const std::string fifo = tmp.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string dir = tmp.path() + "/dir";
  std::filesystem::create_directory(dir);
  const int modes[] = {O_RDONLY, O_RDONLY | O_CREAT, O_RDWR | O_CREAT,
                       O_WRONLY | O_APPEND | O_CREAT, O_RDWR | O_APPEND};
  for (int flags : modes) {
    SCOPED_TRACE(flags);
    auto got = OpenOwnFile(fifo, flags, 0600);
    ASSERT_FALSE(got);
    // Write-only finds no reader (ENXIO); the others see the FIFO itself.
    if ((flags & O_ACCMODE) != O_WRONLY) {
      EXPECT_EQ(got.error().message(), "open " + fifo + ": not a regular file");
    }
    EXPECT_FALSE(OpenOwnFile(dir, flags, 0600));
  }
  auto made = OpenOwnFile(tmp.path() + "/new.lock", O_RDWR | O_CREAT, 0600);
  ASSERT_TRUE(made) << made.error().message();
  ::close(*made);
}

TEST(OwnFileTest, ReadFileRefusesAFileOverItsLimitUnread) {
  testing::TempDir tmp;
  const std::string path = tmp.path() + "/doc.json";
  std::ofstream(path) << "{}";
  auto whole = ReadFile(path, 2);
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(*whole, "{}");

  std::filesystem::resize_file(path, 4ull << 30);  // sparse
  auto huge = ReadFile(path, 16u << 20);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().sys_errno(), EFBIG);
  EXPECT_EQ(huge.error().message(), "read " + path + ": file too large");
}

}  // namespace
}  // namespace brevane::files
