// One large-file row as the scanner makes it: a file (or a shared object
// owned by the folder) that the index names on its own instead of summing
// it into the folder's other files. A row owns its name; the index writer
// takes views of it (bvx::LargeFile) while the row lives.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bvx/types.h"

namespace brevane::large {

// Flag bits of a row, as the index stores them.
// a hard link or clone resolved to this folder as its owner
inline constexpr std::uint64_t kRowShared = 0x001;
inline constexpr std::uint64_t kRowClone = 0x002;     // the object is a clone
inline constexpr std::uint64_t kRowHardLink = 0x004;  // it is a hard link
inline constexpr std::uint64_t kRowApprox = 0x100;    // Exclusive is not exact

// The tree flag of a folder whose rows the store refused (it was full):
// the index gives such a folder no rows and its index flag 0x200.
inline constexpr std::uint16_t kTreeFlagLargeIncomplete = 0x0100;

struct Row {
  std::string Name;  // bytes, not necessarily text
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Naive = 0;  // = Alloc for every row the scanner makes
  std::uint64_t Exclusive = 0;
  std::uint64_t Flags = 0;

  bool operator==(const Row&) const = default;

  // A view for the index writer, valid while this row lives unchanged.
  bvx::LargeFile view() const;
};

// The row of a plain file: Naive = Alloc; approx when its exclusive
// bytes are not exact (no extended flags, or partially cloned).
Row fileRow(std::string_view name, std::uint64_t alloc, std::uint64_t logical,
            std::uint64_t exclusive, bool approx);

// The row of a shared object (hard link or clone) under its owner folder,
// named by the owner's entry: deleting one name frees nothing, so
// Exclusive is 0; approx when the object is marked approximate.
Row sharedRow(std::string_view name, std::uint64_t alloc, std::uint64_t logical,
              bool clone, bool approx);

// The order of rows: more allocated bytes first, then names ascending
// bytewise. True when a goes before b.
inline bool stronger(const Row& a, const Row& b) {
  if (a.Alloc != b.Alloc) return a.Alloc > b.Alloc;
  return a.Name < b.Name;  // char_traits<char> compares as unsigned bytes
}

// Views of all rows, in order.
std::vector<bvx::LargeFile> largeFiles(std::span<const Row> rows);

}  // namespace brevane::large
