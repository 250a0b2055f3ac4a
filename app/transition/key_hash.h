// The hash the pairing keys its nodes' identities and names by. Both are
// short texts, tens of thousands per tree, and each is hashed once per
// tree: the id index's hash, which pads the last bytes piece by piece, was
// half of making a tree's keys. This one reads at most two words for a
// text of up to sixteen bytes (the last one overlapping the first); only
// equal texts must hash alike, as every hit is compared in full.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/tree/id_hash.h"
#include "app/tree/shared_text.h"

namespace brevane::kit::ScanTransition {

inline std::uint64_t keyHash(std::string_view text) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t h = n * kMul;
  std::uint64_t w;
  const auto word = [&h](const char* at) {
    std::uint64_t whole;
    std::memcpy(&whole, at, 8);
    h = (h ^ whole) * kMul;
    h ^= h >> 29;
  };
  // Whole words, then the last eight bytes, some of them read before when
  // the size is no multiple of eight. Most names and identities take one
  // word and the last: without the loop, whose count cost as much.
  if (n > 16) {
    for (; n > 8; p += 8, n -= 8) word(p);
    std::memcpy(&w, p + n - 8, 8);
  } else if (n > 8) {
    word(p);
    std::memcpy(&w, p + n - 8, 8);
  } else if (n == 8) {
    std::memcpy(&w, p, 8);
  } else if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    w = (std::uint64_t{head} << 32) | tail;
  } else if (n > 0) {
    const auto at = [p](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(p[i])};
    };
    w = (at(0) << 16) | (at(n / 2) << 8) | at(n - 1);
  } else {
    w = 0;
  }
  h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

// The same kind of hash for a tree's own texts, which hashes a short text
// by the two words it lies in rather than its bytes: no size to find and
// branch on, and one product of the two words whose halves are folded
// together (every bit of either word reaches every bit of the hash). A
// text of up to fifteen bytes always lies in place, its data() the text
// itself, with zeros past its bytes and its size in its last byte, so
// equal short texts have equal words (as SharedText's own compare relies
// on); a longer one is hashed by its bytes. Not keyHash's value: only
// texts hashed this way may be compared by it.
inline std::uint64_t wordsHash(const SharedText& text) {
  static_assert(sizeof(SharedText) == 16);
  const char* p = text.data();
  if (p != reinterpret_cast<const char*>(&text)) return keyHash(text.view());
  std::uint64_t w[2];
  std::memcpy(w, p, sizeof w);
  return id_hash::fold(w[0] ^ id_hash::kSeed, w[1] ^ id_hash::kMul);
}

}  // namespace brevane::kit::ScanTransition
