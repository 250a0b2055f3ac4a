// The room of a node table's blocks of nodes. A served tree of twenty
// thousand nodes has some three hundred blocks, made one after another and
// dropped together: an allocation and a free apiece from the general heap,
// of blocks too large for its quick lists, were about as much as a
// twentieth of serving the tree. They are cut from chunks that hold
// several blocks each (chunk_room).
#pragma once

#include <cstddef>

#include "app/tree/chunk_room.h"

namespace brevane::kit {

template <class T>
struct NodeRoom {
  using value_type = T;

  NodeRoom() noexcept = default;
  template <class U>
  NodeRoom(const NodeRoom<U>&) noexcept {}  // NOLINT: as allocators convert

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= chunk_room::kAlign);
    return static_cast<T*>(chunk_room::cut(
        chunk_room::nodeBlockCutter, n * sizeof(T), chunk_room::kNodeChunk));
  }
  void deallocate(T* block, std::size_t n) noexcept {
    chunk_room::uncut(block, n * sizeof(T), chunk_room::kNodeChunk);
  }

  // Any block's room can take back any other's.
  friend bool operator==(const NodeRoom&, const NodeRoom&) noexcept {
    return true;
  }
};

}  // namespace brevane::kit
