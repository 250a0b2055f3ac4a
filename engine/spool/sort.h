// External merge sort of fixed-size records held in a file, under a memory
// budget the caller chooses.
//
// The input is read once, front to back, in chunks of as many whole
// records as fit the budget; each chunk is sorted in memory and written as
// a run to a spool file. Runs sit in levels: when a level holds 16 runs
// they are merged into one run of the next level up, so every record is
// rewritten once per level it climbs and at most about 16 files per level
// are open. At the end all runs are merged, 16 at a time, into one.
//
// Memory: one buffer of at most the budget, plus at most 16 run readers
// of 4,096 bytes and one record each and a 65,536-byte output buffer while
// merging, whatever the input size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "spool/file.h"
#include "spool/record_sort.h"

namespace brevane::spool {

// The caller's cancellation: returns the cancellation error once the
// caller's context is done, success while it runs. An empty function never
// cancels.
using Cancel = std::function<Status()>;

// Buffer sizes of a merge.
inline constexpr std::size_t kFanIn = 16;
inline constexpr std::size_t kRunReadBuffer = 4096;
inline constexpr std::size_t kMergeWriteBuffer = 65536;

// What a sort did, for statistics and tests.
struct SortStats {
  std::uint64_t runs = 0;           // runs made from memory
  std::vector<std::size_t> merges;  // the fan-in of every merge, in order
  std::uint64_t buffer_bytes = 0;   // the run buffer allocated
};

// Returns a new spool file with all records of input in ascending order,
// positioned at offset 0; the caller owns it. The input is read with
// positioned reads from offset 0 (its file position is neither used nor
// changed) and is neither modified nor closed, so a failed sort can be
// retried. Scratch files are made in scratch_dir (SpillDir() for the
// scan's spill folder); on failure every one is closed.
//
// Errors: "spool: invalid record size or budget" (record_size <= 0 or
// budget < record_size), "spool: truncated record" (the input is not a
// whole number of records, also when it shrinks while being read), the
// cancellation's error, and any read, write or create failure.
Result<File> SortContext(const Cancel& cancel, int input,
                         const std::string& scratch_dir,
                         std::int64_t record_size, std::int64_t budget,
                         const Compare& compare, SortStats* stats = nullptr);

}  // namespace brevane::spool
