// What makes a directory entry a reference to a shared object, and which
// object it refers to.
//
// A hard-linked file (link count above 1) refers to its inode, found by
// file id and creation time (file ids are reused, creation times tell the
// generations apart). A whole-file clone (every block shared, a clone id)
// refers to its clone group. A file that is both counts as a clone: the
// clone group holds the blocks.
#pragma once

#include <cstdint>

#include "bridge/record.h"

namespace brevane::account {

// Kinds of shared object; 0 means not shared.
inline constexpr std::uint8_t kNotShared = 0;
inline constexpr std::uint8_t kHardLink = 1;
inline constexpr std::uint8_t kClone = 2;

// Identifies an object within its kind: {file id, creation time in ns} for
// a hard link, {clone id, 0} for a clone.
struct Key {
  std::uint64_t A = 0;
  std::int64_t B = 0;
  bool operator==(const Key&) const = default;
};

// The kind of object the entry refers to.
std::uint8_t SharedKind(const bridge::Record& r);

// The entry's object key; {0, 0} when it is not shared.
Key SharedKey(const bridge::Record& r);

// The bytes that belong to this entry alone, and whether that figure is
// only an estimate (the platform could not say which blocks are shared).
struct ExclusiveSize {
  std::uint64_t Bytes = 0;
  bool Approx = false;
  bool operator==(const ExclusiveSize&) const = default;
};
ExclusiveSize ExclusiveBytes(const bridge::Record& r);

}  // namespace brevane::account
