#include "app/tree/shared_text.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>

#include "app/tree/id_index.h"

namespace brevane::kit {
namespace {

// Long texts are cut one after another from chunks of kChunk bytes, each
// aligned to that size so that a text finds its chunk from its own
// address; a chunk counts the texts in it and goes with the last of them.
// A served tree makes a text for most of its tens of thousands of ids and
// drops them all at once: an allocation and a free apiece were a fifth of
// serving it.
constexpr std::size_t kChunk = std::size_t{16} << 10;
// A text larger than this has a chunk of its own, sized to it.
constexpr std::size_t kLargest = kChunk / 4;
// Each text starts at a multiple of this, as its header needs.
constexpr std::size_t kAlign = 8;

struct Chunk {
  // The texts in the chunk, and one more while a thread cuts from it.
  std::atomic<std::size_t> held;
};
static_assert(sizeof(Chunk) % kAlign == 0);

Chunk* newChunk(std::size_t bytes) {
  void* room = nullptr;
  if (posix_memalign(&room, kChunk, bytes) != 0) throw std::bad_alloc();
  return new (room) Chunk{1};
}

void drop(Chunk* chunk) noexcept {
  if (chunk->held.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    chunk->~Chunk();
    std::free(chunk);
  }
}

// The chunk this thread cuts texts from; given up when full, and when the
// thread ends.
struct Cutter {
  Chunk* chunk = nullptr;
  std::size_t used = 0;

  Cutter() = default;
  Cutter(const Cutter&) = delete;
  Cutter& operator=(const Cutter&) = delete;
  ~Cutter() {
    if (chunk != nullptr) drop(chunk);
    chunk = nullptr;
  }
};
thread_local Cutter cutter;

void* cut(std::size_t size) {
  const std::size_t need = (size + kAlign - 1) & ~(kAlign - 1);
  if (need > kLargest) {
    Chunk* own = newChunk(sizeof(Chunk) + need);
    return own + 1;
  }
  Cutter& c = cutter;
  if (c.chunk == nullptr || c.used + need > kChunk) {
    if (c.chunk != nullptr) drop(c.chunk);
    c.chunk = newChunk(kChunk);
    c.used = sizeof(Chunk);
  }
  c.chunk->held.fetch_add(1, std::memory_order_relaxed);
  void* at = reinterpret_cast<char*>(c.chunk) + c.used;
  c.used += need;
  return at;
}

void uncut(void* text) noexcept {
  drop(reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(text) &
                                ~std::uintptr_t{kChunk - 1}));
}

}  // namespace

SharedText::Rep* SharedText::make(std::size_t size) {
  static_assert(alignof(Rep) <= kAlign);
  Rep* rep = new (cut(sizeof(Rep) + size + 1)) Rep{};
  rep->refs.store(1, std::memory_order_relaxed);
  rep->size = static_cast<std::uint32_t>(size);
  rep->bytes()[size] = '\0';
  return rep;
}

SharedText::Rep* SharedText::make(std::string_view head,
                                  std::string_view tail) {
  Rep* rep = make(head.size() + tail.size());
  copyShort(rep->bytes(), head.data(), head.size());
  copyShort(rep->bytes() + head.size(), tail.data(), tail.size());
  return rep;
}

void SharedText::destroy(Rep* rep) noexcept {
  rep->~Rep();
  uncut(rep);
}

std::uint64_t SharedText::hash() const noexcept {
  if (!shared()) return hashId(view());
  std::uint64_t h = rep()->hashValue.load(std::memory_order_relaxed);
  if (h == 0) {
    h = hashId(view());
    rep()->hashValue.store(h, std::memory_order_relaxed);
  }
  return h;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  return out << text.view();
}

}  // namespace brevane::kit
