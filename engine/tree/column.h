// Columns of per-row cells. Cells live in chunks of 65,536 that never move:
// adding rows only appends a chunk, and a cell is found with one shift and
// one mask. Each chunk is an anonymous mapping of its own, so its zero fill
// is the kernel's fresh pages, faulted in only where cells are written.
// calloc zero-filled a whole chunk from the heap once the allocator's
// mapping threshold had risen past the chunk's size (it rises whenever a
// larger block is freed): a rescan of a small tree wrote and faulted in
// 4 MiB of columns it never used.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tree/fatal.h"
#include "tree/flat_map.h"

namespace brevane::tree {

inline constexpr std::uint32_t kChunkShift = 16;
inline constexpr std::uint32_t kChunkCells = 1u << kChunkShift;
inline constexpr std::uint32_t kChunkMask = kChunkCells - 1;

template <class T>
class Column {
 public:
  // Appends one zero-filled chunk.
  void Grow() {
    void* cells = ::mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (cells == MAP_FAILED) Fatal("tree: out of memory");
    chunks_.emplace_back(static_cast<T*>(cells));
  }

  // Makes the cells of rows [0, rows) that have chunks present and
  // writable, one call per chunk: a row written later then costs no page
  // fault, each of which is dear on a virtual machine. A hint only:
  // without it the pages fault in where cells are written.
  void Populate(std::uint32_t rows) {
    for (std::size_t c = 0; c < chunks_.size() && c * kChunkCells < rows; ++c) {
      const std::size_t cells =
          std::min<std::size_t>(kChunkCells, rows - c * kChunkCells);
      (void)::madvise(chunks_[c].get(), cells * sizeof(T), MADV_POPULATE_WRITE);
    }
  }

  T& operator[](std::uint32_t row) {
    return chunks_[row >> kChunkShift][row & kChunkMask];
  }
  T operator[](std::uint32_t row) const {
    return chunks_[row >> kChunkShift][row & kChunkMask];
  }

 private:
  static constexpr std::size_t kChunkBytes = kChunkCells * sizeof(T);
  struct Free {
    void operator()(T* p) const { ::munmap(p, kChunkBytes); }
  };
  std::vector<std::unique_ptr<T[], Free>> chunks_;
};

// Unsigned 64-bit values in 32-bit cells. Almost every size, count and file
// id of a directory fits 32 bits; the rest go to the overflow map, and the
// cell holds the marker. A row has a map entry exactly when its cell holds
// the marker.
class Small64 {
 public:
  static constexpr std::uint32_t kMarker = 0xFFFFFFFFu;

  void Grow() { cells_.Grow(); }
  void Populate(std::uint32_t rows) { cells_.Populate(rows); }

  std::uint64_t Get(std::uint32_t row) const {
    std::uint32_t cell = cells_[row];
    if (cell != kMarker) return cell;
    return *big_->Find(row);
  }

  // Inline for the common case, a small value over a small one: a copy
  // of a previous scan's tree sets a dozen cells per row.
  void Set(std::uint32_t row, std::uint64_t value) {
    std::uint32_t& cell = cells_[row];
    if (value < kMarker && cell != kMarker) [[likely]] {
      cell = static_cast<std::uint32_t>(value);
      return;
    }
    SetRare(cell, row, value);
  }

  // Adds with 64-bit wrap-around.
  void Add(std::uint32_t row, std::uint64_t delta) {
    Set(row, Get(row) + delta);
  }

  std::size_t OverflowEntries() const { return big_ ? big_->size() : 0; }
  bool HasOverflowMap() const { return big_ != nullptr; }

 private:
  [[gnu::noinline]] void SetRare(std::uint32_t& cell, std::uint32_t row,
                                 std::uint64_t value) {
    if (value < kMarker) {
      big_->Erase(row);
      cell = static_cast<std::uint32_t>(value);
      return;
    }
    if (!big_) big_ = std::make_unique<Overflow>();
    big_->Set(row, value);
    cell = kMarker;
  }

  // Keyed by row; 0xFFFFFFFF is never a row number.
  using Overflow = FlatMap<std::uint32_t, std::uint64_t, 0xFFFFFFFFu>;
  Column<std::uint32_t> cells_;
  std::unique_ptr<Overflow> big_;
};

}  // namespace brevane::tree
