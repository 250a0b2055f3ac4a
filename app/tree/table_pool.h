// Per-node tables that the chart layouts keep for their geometry, reused
// from one layout to the next. A table of a large tree is big enough that
// the allocator maps fresh pages for it, and faulting those pages in on
// every frame cost more than the layout itself; a released table goes back
// to the pool instead, so a steady animation allocates nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace brevane::kit {

// A table of n copies of fill, shared by the layout and its closures.
template <class T>
std::shared_ptr<std::vector<T>> pooledTable(std::size_t n, const T& fill) {
  struct Pool {
    std::mutex mu;
    std::vector<std::unique_ptr<std::vector<T>>> free;
  };
  // Never destroyed: a layout may outlive static destruction.
  static Pool* pool = new Pool;
  // A few tables per element type cover the layouts alive at once (the
  // frame being drawn, the one before it and a morph's pair).
  constexpr std::size_t kKept = 8;
  std::unique_ptr<std::vector<T>> table;
  {
    std::lock_guard lock(pool->mu);
    if (!pool->free.empty()) {
      table = std::move(pool->free.back());
      pool->free.pop_back();
    }
  }
  if (!table) table = std::make_unique<std::vector<T>>();
  table->assign(n, fill);
  return std::shared_ptr<std::vector<T>>(
      table.release(), [](std::vector<T>* done) {
        std::unique_ptr<std::vector<T>> back(done);
        std::lock_guard lock(pool->mu);
        if (pool->free.size() < kKept) pool->free.push_back(std::move(back));
      });
}

}  // namespace brevane::kit
