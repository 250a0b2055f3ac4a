#include "app/transition/key_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/tree/shared_text.h"

namespace brevane::kit::ScanTransition {
namespace {

// Every length the hash reads in its own way (none, a few bytes, two
// halves of a word, whole words with an overlapping last one), each text
// held in a buffer with other bytes around it: the hash must read the
// text's bytes and nothing beside them, whatever holds them. The same for
// wordsHash, which reads a short text's words: a text put together from
// pieces, or written in place, must hash as the same bytes given whole,
// on each side of the size held in place.
TEST(KeyHash, EqualTextsHashAlikeAndEveryByteCounts) {
  std::set<std::uint64_t> seen;
  std::set<std::uint64_t> seenWords;
  for (std::size_t size = 0; size <= 40; ++size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      text.push_back(static_cast<char>('a' + (i * 7 + size) % 26));
    }
    const std::string padded = "#" + text + "!";
    const SharedText shared(text);
    const std::uint64_t h = keyHash(text);
    EXPECT_EQ(keyHash(std::string_view(padded).substr(1, size)), h) << size;
    EXPECT_EQ(keyHash(shared), h) << size;
    EXPECT_TRUE(seen.insert(h).second) << size;
    const std::string_view whole(text);
    const std::uint64_t w = wordsHash(shared);
    EXPECT_EQ(wordsHash(SharedText(whole.substr(0, size / 3),
                                   whole.substr(size / 3))),
              w)
        << size;
    EXPECT_EQ(wordsHash(SharedText::written(
                  size, [&](char* at) { whole.copy(at, size); })),
              w)
        << size;
    EXPECT_TRUE(seenWords.insert(w).second) << size;
    for (std::size_t i = 0; i < size; ++i) {
      std::string changed = text;
      changed[i] = static_cast<char>(changed[i] ^ 1);
      EXPECT_NE(keyHash(changed), h) << size << " at " << i;
      EXPECT_NE(wordsHash(SharedText(changed)), w) << size << " at " << i;
    }
  }
}

}  // namespace
}  // namespace brevane::kit::ScanTransition
