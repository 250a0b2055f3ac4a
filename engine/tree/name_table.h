// Interned directory names. Every distinct byte string is stored once in
// one arena, back to back; a row refers to its name by a 32-bit entry
// index. Entries with the same seeded hash form a chain through `next`, so
// a lookup compares bytes only against names of the same hash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tree/flat_map.h"

namespace brevane::tree {

class NameTable {
 public:
  // The seed must not be 0.
  explicit NameTable(std::uint64_t seed) : seed_(seed) {}

  // The entry index of the name, adding it when it is new. Stops the
  // process with "tree: name arena capacity exceeded" when the arena
  // would pass 4,294,967,295 bytes.
  std::uint32_t Intern(std::string_view name);

  // A view into the arena, valid until the next name is interned.
  std::string_view Get(std::uint32_t entry) const {
    const Entry& e = entries_[entry];
    return std::string_view(arena_).substr(e.off, e.length);
  }

  std::size_t ArenaBytes() const { return arena_.size(); }
  std::size_t EntryCount() const { return entries_.size(); }
  std::uint64_t seed() const { return seed_; }

  // The seeded 64-bit hash of a name; never 0, which marks a free slot of
  // the head map.
  static std::uint64_t Hash(std::string_view name, std::uint64_t seed);

 private:
  friend class TreeTestPeer;

  struct Entry {
    std::uint32_t off;
    std::uint32_t length;
    std::uint32_t next;  // 1-based previous entry of the same hash; 0 ends
  };

  std::string arena_;
  std::vector<Entry> entries_;
  // Hash to the 1-based index of the newest entry with that hash.
  FlatMap<std::uint64_t, std::uint32_t, 0> heads_;
  std::uint64_t seed_;
  std::uint64_t arena_limit_ = 0xFFFFFFFFull;
};

}  // namespace brevane::tree
