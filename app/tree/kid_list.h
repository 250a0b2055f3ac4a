// A folder's list of kids' ids. A served tree has a list for each of its
// thousands of folders and drops them all at once, as does every copy of
// its table a transform makes: the lists are cut from chunks of their own
// (chunk_room). An allocation and a free apiece from the general heap
// were about a twentieth of serving a tree, and as much of combining two.
#pragma once

#include <vector>

#include "app/tree/chunk_allocator.h"
#include "app/tree/chunk_room.h"
#include "app/tree/shared_text.h"

namespace brevane::kit {

template <class T>
using KidRoom = ChunkAllocator<T, chunk_room::kidLists>;

using KidList = std::vector<SharedText, KidRoom<SharedText>>;

}  // namespace brevane::kit
