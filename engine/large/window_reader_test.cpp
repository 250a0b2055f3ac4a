/*
 * Checks that WindowReader returns the file's own bytes for hits, misses, oversized reads and
 * reads at the end of the file. The cases run in order on one reader, so each one starts from the
 * window the earlier ones left.
 */
#include "large/window_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "files/temp_file.h"
#include "spool/file.h"

namespace brevane::large {
namespace {

TEST(WindowReader, ReadsMatchTheFileAnywhere) {
  auto file = spool::Temp(spool::SpillDir());
  ASSERT_TRUE(file.has_value());
  std::vector<std::uint8_t> data(10'000);
  // The pattern repeats after 251 bytes, which doesn't divide the window size, so data from a
  // neighbouring window would not match.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = i * 7 % 251;
  ASSERT_TRUE(files::WriteFd(file->fd(), data.data(), data.size()));

  WindowReader reader(file->fd(), 1024);
  struct Case {
    std::uint64_t offset;
    std::size_t n;
  } cases[] = {
      {0, 10},      {10, 20},  {1000, 24},  // inside the first window
      {1020, 8},                            // across its end
      {5000, 3000},                         // larger than the window
      {4990, 30},   {4000, 1}, {9990, 10},  // backwards, then the file's end
      {0, 10000},   {9999, 1}, {9999, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> got(c.n);
    ASSERT_TRUE(reader.read(got.data(), c.n, c.offset).has_value())
        << c.offset << "+" << c.n;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + c.offset))
        << c.offset << "+" << c.n;
  }

  std::uint8_t buf[16];
  // Only 10 of the 16 bytes exist: the first pread delivers them, the next returns 0 and the read
  // fails.
  auto past = reader.read(buf, 16, 9990);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().message(), "read: unexpected end of file");
  // A failed read leaves no stale window behind.
  ASSERT_TRUE(reader.read(buf, 10, 9990).has_value());
  EXPECT_EQ(buf[9], data[9999]);
}

}  // namespace
}  // namespace brevane::large
