// Room for many small blocks that are made together and mostly dropped
// together: a served tree's ids and its folders' kid lists. Blocks are cut
// one after another from chunks of kChunk bytes, each aligned to that size
// so that a block finds its chunk from its own address; a chunk counts the
// blocks in it and goes with the last of them. A served tree makes tens of
// thousands of such blocks and drops them all at once: for its ids alone,
// an allocation and a free apiece were a fifth of serving it.
//
// Each kind of block is cut from chunks of its own, so that blocks that
// outlive the tree they were made for (ids shared by its copies) do not
// keep the room of blocks that go with it (its kid lists).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace brevane::kit::chunk_room {

inline constexpr std::size_t kChunk = std::size_t{16} << 10;
// A block larger than this has a chunk of its own, sized to it.
inline constexpr std::size_t kLargest = kChunk / 4;
// Each block starts at a multiple of this, as the texts' header needs.
inline constexpr std::size_t kAlign = 8;

// Under the address sanitizer, the room of a chunk not cut yet or given
// back is marked unreadable, as the heap marks what it has not handed out:
// a block read past its end or after it was given back (a list that grew
// away from a reference into it) is caught as it would be with blocks of
// the heap's own.
inline void hide([[maybe_unused]] void* at,
                 [[maybe_unused]] std::size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(at, size);
#endif
}
inline void show([[maybe_unused]] void* at,
                 [[maybe_unused]] std::size_t size) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
}

struct Chunk {
  // While a thread cuts from the chunk this holds kCutting more, so that
  // the blocks cut are counted by that thread alone, with no atomic step
  // apiece; giving the chunk up takes off what was not cut. Blocks given
  // back meanwhile (a list that grew, on any thread) are taken off at
  // once: the count cannot reach zero before the chunk is given up.
  std::atomic<std::size_t> held;
};
inline constexpr std::size_t kCutting = std::size_t{1} << 40;

// The chunk a thread cuts one use's blocks from. Plain data, so that a
// cut reads it with no check that it was made: the thread's chunks are
// given up at its end by another of its objects.
struct Cutter {
  char* chunk = nullptr;
  // Full when there is no chunk: the first cut makes one.
  std::size_t used = kChunk;
  std::size_t blocks = 0;
};
// Long shared texts: ids, paths, identities.
extern constinit thread_local Cutter textCutter;
// The folders' lists of kids.
extern constinit thread_local Cutter kidListCutter;

// A block of size bytes, need once aligned, from a fresh chunk, or from
// one of its own when larger than kLargest.
void* cutAnew(Cutter& cutter, std::size_t size, std::size_t need);
void freeChunk(Chunk* chunk) noexcept;

// A block of size bytes, aligned to kAlign, cut from this thread's chunk.
inline void* cut(Cutter& cutter, std::size_t size) {
  const std::size_t need = (size + kAlign - 1) & ~(kAlign - 1);
  // need - 1: a block of no bytes is cut from a chunk too, never past one.
  if (need - 1 >= kChunk - cutter.used) return cutAnew(cutter, size, need);
  ++cutter.blocks;
  char* at = cutter.chunk + cutter.used;
  cutter.used += need;
  show(at, size);
  return at;
}

inline void drop(Chunk* chunk, std::size_t count) noexcept {
  if (chunk->held.fetch_sub(count, std::memory_order_acq_rel) == count) {
    freeChunk(chunk);
  }
}

// Gives back a block of size bytes cut on any thread.
inline void uncut(void* block, std::size_t size) noexcept {
  hide(block, (size + kAlign - 1) & ~(kAlign - 1));
  drop(reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) &
                                ~std::uintptr_t{kChunk - 1}),
       1);
}

}  // namespace brevane::kit::chunk_room
