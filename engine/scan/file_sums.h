// The plain files of one listing, summed by the lister that read them. A
// plain file (not a folder, sharing no blocks, every attribute read) adds
// to its folder's sizes and to nothing else, so the listers fold such
// files in parallel, and the aggregation, which applies one listing at a
// time, only sees the folders, the shared files and the errors.
#pragma once

#include <cstdint>

#include "bridge/record.h"
#include "large/file_heap.h"

namespace brevane::scan {

struct fileSums {
  std::uint64_t files = 0;
  std::uint64_t alloc = 0;  // direct and naive bytes alike
  std::uint64_t logical = 0;
  std::uint64_t exclusive = 0;
  bool exclusiveApprox = false;       // some exclusive size is a guess
  bool sharingOutsideGroups = false;  // some file may share blocks unseen
  bool gitFile = false;               // a file named ".git"
  large::fileHeap heap;               // the folder's large-file candidates
};

// Whether the entry has what the walk needs of it: an identity and, but
// for a folder, its allocated size.
bool usableEntry(const bridge::Record& e);

// Adds e to sums when it is a plain file and says so; false, sums
// untouched, for an entry the aggregation must see itself.
bool foldPlainFile(const bridge::Record& e, std::uint64_t largeFileFloor,
                   fileSums& sums);

}  // namespace brevane::scan
