#include "app/tree/short_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::kit {
namespace {

// Every length up to past the longest word path, from and to every
// alignment: exactly the n bytes are written, none before or after.
TEST(ShortCopyTest, CopiesExactlyTheBytesAtEveryLengthAndPlace) {
  std::string source(64, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<char>('A' + i % 50);
  }
  for (std::size_t n = 0; n <= 40; ++n) {
    for (std::size_t at = 0; at < 8; ++at) {
      std::string room(64, '.');
      std::string want = room;
      want.replace(at + 1, n, source, at, n);
      if (n <= 16) {
        copyUpTo16(room.data() + at + 1, source.data() + at, n);
        EXPECT_EQ(room, want) << "up to 16, n " << n << " at " << at;
        room.assign(64, '.');
      }
      copyShort(room.data() + at + 1, source.data() + at, n);
      EXPECT_EQ(room, want) << "n " << n << " at " << at;
    }
  }
}

}  // namespace
}  // namespace brevane::kit
