// An allocator whose blocks are cut from the chunks of one kind of block
// (chunk_room): kCutter gives the thread's cutter of that kind, whose
// chunks are of kChunkSize bytes.
#pragma once

#include <cstddef>

#include "app/tree/chunk_room.h"

namespace brevane::kit {

template <class T, chunk_room::Cutter& (*kCutter)(),
          std::size_t kChunkSize = chunk_room::kChunk>
struct ChunkAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = ChunkAllocator<U, kCutter, kChunkSize>;
  };

  ChunkAllocator() noexcept = default;
  template <class U>
  ChunkAllocator(  // NOLINT: implicit, as allocators convert
      const ChunkAllocator<U, kCutter, kChunkSize>&) noexcept {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= chunk_room::kAlign);
    return static_cast<T*>(
        chunk_room::cut(kCutter(), n * sizeof(T), kChunkSize));
  }
  void deallocate(T* block, std::size_t n) noexcept {
    chunk_room::uncut(block, n * sizeof(T), kChunkSize);
  }

  // Any block's room can take back any other's.
  friend bool operator==(const ChunkAllocator&,
                         const ChunkAllocator&) noexcept {
    return true;
  }
};

}  // namespace brevane::kit
