/*
 * Slow path of cut: replaces a thread's chunk once it has too little room left, and the old chunk
 * is freed when its last block is back.
 */
#include "app/tree/chunk_room.h"

#include <cstdlib>
#include <new>

namespace brevane::kit::chunk_room {

constinit thread_local Cutter textCutter;
constinit thread_local Cutter kidListCutter;

namespace {

static_assert(sizeof(Chunk) % kAlign == 0);

Chunk* newChunk(std::size_t bytes, std::size_t held) {
  void* room = nullptr;
  // Aligned to kChunk even when larger, since uncut masks a block's address to find the header.
  if (posix_memalign(&room, kChunk, bytes) != 0) throw std::bad_alloc();
  Chunk* chunk = new (room) Chunk{held};
  hide(chunk + 1, bytes - sizeof(Chunk));
  return chunk;
}

void giveUp(Cutter& c) noexcept {
  if (c.chunk != nullptr) {
    // With 3 blocks cut and 1 already returned, held is kCutting - 1; taking off kCutting - 3
    // leaves the 2 still out.
    drop(reinterpret_cast<Chunk*>(c.chunk), kCutting - c.blocks);
  }
  c = Cutter{};
}

// Gives up the thread's chunks when it ends; made with the thread's first
// chunk.
struct Reaper {
  Reaper() = default;
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;
  ~Reaper() {
    giveUp(textCutter);
    giveUp(kidListCutter);
  }
};
thread_local Reaper reaper;

}  // namespace

void* cutAnew(Cutter& cutter, std::size_t size, std::size_t need) {
  // The cutter keeps its current chunk here; held starts at 1, so this block's uncut frees its
  // chunk.
  if (need > kLargest) {
    Chunk* own = newChunk(sizeof(Chunk) + need, 1);
    show(own + 1, size);
    return own + 1;
  }
  // Made here, once per thread: its first use registers its end.
  [[maybe_unused]] Reaper& made = reaper;
  giveUp(cutter);
  cutter.chunk = reinterpret_cast<char*>(newChunk(kChunk, kCutting));
  cutter.used = sizeof(Chunk) + need;
  cutter.blocks = 1;
  show(cutter.chunk + sizeof(Chunk), size);
  return cutter.chunk + sizeof(Chunk);
}

void freeChunk(Chunk* chunk) noexcept {
  chunk->~Chunk();
  std::free(chunk);
}

}  // namespace brevane::kit::chunk_room
