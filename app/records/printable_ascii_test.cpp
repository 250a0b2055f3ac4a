#include "app/records/printable_ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::kit {
namespace {

// Every byte value at every place of texts as long as one word and a few
// bytes either side: the words and the tail are tested apart.
TEST(PrintableASCIITest, EveryByteAtEveryPlace) {
  for (std::size_t size = 1; size <= 19; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text(size, 'a');
        text[at] = static_cast<char>(b);
        EXPECT_EQ(PrintableASCII(text), b >= 0x20 && b < 0x7F)
            << "byte " << b << " at " << at << " of " << size;
      }
    }
  }
  EXPECT_TRUE(PrintableASCII(""));
  EXPECT_TRUE(PrintableASCII(" ~ folder-12 with words ~ "));
}

}  // namespace
}  // namespace brevane::kit
