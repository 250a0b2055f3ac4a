// A folder's list of kids' ids. A served tree has a list for each of its
// thousands of folders and drops them all at once, as does every copy of
// its table a transform makes: the lists are cut from chunks of their own
// (chunk_room). An allocation and a free apiece from the general heap
// were about a twentieth of serving a tree, and as much of combining two.
#pragma once

#include <cstddef>
#include <vector>

#include "app/tree/chunk_room.h"
#include "app/tree/shared_text.h"

namespace brevane::kit {

template <class T>
struct KidRoom {
  using value_type = T;

  KidRoom() noexcept = default;
  template <class U>
  KidRoom(const KidRoom<U>&) noexcept {}  // NOLINT: as allocators convert

  T* allocate(std::size_t n) {
    return static_cast<T*>(
        chunk_room::cut(chunk_room::kidListCutter, n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept {
    chunk_room::uncut(block, n * sizeof(T));
  }

  // Any list's room can take back any other's.
  friend bool operator==(const KidRoom&, const KidRoom&) noexcept {
    return true;
  }
};

using KidList = std::vector<SharedText, KidRoom<SharedText>>;

}  // namespace brevane::kit
