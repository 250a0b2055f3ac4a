/*
 * Hashes names and stores each distinct one once, chaining entries whose 64-bit hashes are equal.
 * Intern walks that chain comparing bytes, so a hash collision costs time but never merges two
 * names.
 */
#include "tree/name_table.h"

#include <cstring>

#include "tree/fatal.h"

namespace brevane::tree {
namespace {

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

// Copies the bytes because p need not be aligned for a 64-bit read.
std::uint64_t Load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

std::uint64_t NameTable::Hash(std::string_view name, std::uint64_t seed) {
  const char* p = name.data();
  std::size_t n = name.size();
  // Mixing in the length separates names that the zero-padded tail would make alike, such as "a"
  // and "a" followed by a zero byte.
  std::uint64_t h = Mix(seed ^ (n * 0x9E3779B97F4A7C15ull));
  for (; n >= 8; p += 8, n -= 8) h = Mix(h ^ Load64(p)) + seed;
  if (n > 0) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = Mix(h ^ tail);
  }
  h = Mix(h ^ seed);
  return h != 0 ? h : 1;
}

std::uint32_t NameTable::Intern(std::string_view name) {
  std::uint64_t h = Hash(name, seed_);
  const std::uint32_t* head = heads_.Find(h);
  for (std::uint32_t k = head ? *head : 0; k != 0; k = entries_[k - 1].next) {
    const Entry& e = entries_[k - 1];
    if (e.length == name.size() &&
        (name.empty() ||
         std::memcmp(arena_.data() + e.off, name.data(), name.size()) == 0)) {
      return k - 1;
    }
  }
  // Keeps every offset and length within 32 bits.
  if (arena_.size() + name.size() > arena_limit_) {
    Fatal("tree: name arena capacity exceeded");
  }
  // The old head is read here, before heads_.Set can rehash or overwrite the value it points to.
  entries_.push_back(Entry{static_cast<std::uint32_t>(arena_.size()),
                           static_cast<std::uint32_t>(name.size()),
                           head ? *head : 0});
  arena_.append(name);
  heads_.Set(h, static_cast<std::uint32_t>(entries_.size()));
  return static_cast<std::uint32_t>(entries_.size() - 1);
}

}  // namespace brevane::tree
