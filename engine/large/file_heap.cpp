/*
 * Gathers a folder's strongest file rows and hands them out as the chosen list. Rows enter through
 * offer, which swaps out the weakest one once the heap is full. They leave through prune or
 * selected, which empty the heap and let large::selected sort and cut them.
 */
#include "large/file_heap.h"

#include <algorithm>
#include <utility>

#include "large/select.h"

namespace brevane::large {
namespace {

// std's heap functions keep the greatest element in front; ordering by
// "stronger" puts the weakest row there.
constexpr auto kHeapOrder = [](const Row& a, const Row& b) {
  return stronger(a, b);
};

}  // namespace

void fileHeap::offer(std::string_view name, std::uint64_t alloc,
                     std::uint64_t logical, std::uint64_t naive,
                     std::uint64_t exclusive, std::uint64_t flags) {
  if (rows_.size() >= kMaxRows) {
    const Row& weakest = top();
    if (alloc < weakest.Alloc) return;
    // An equal size with an equal name also ends here, so the row already held stays.
    if (alloc == weakest.Alloc && !(name < std::string_view(weakest.Name))) {
      return;
    }
    pop();
  }
  push(Row{std::string(name), alloc, logical, naive, exclusive, flags});
}

bool fileHeap::mayTake(std::uint64_t alloc) const {
  return rows_.size() < kMaxRows || alloc >= top().Alloc;
}

std::vector<Row> fileHeap::prune(std::uint64_t direct, std::uint64_t shared,
                                 const Settings& settings) {
  // The floor looks at direct bytes alone; shared bytes count only towards the total below.
  std::uint64_t floor = threshold(direct, settings);
  std::vector<Row> rows = take();
  std::erase_if(rows, [floor](const Row& r) { return r.Alloc < floor; });
  // Saturates, since a wrapped sum would be a small total and cut the list too early.
  std::uint64_t total =
      shared > UINT64_MAX - direct ? UINT64_MAX : direct + shared;
  // The qualified name is needed: inside the class, plain selected finds the two-argument member.
  return large::selected(std::move(rows), total,
                         settings.withDefaults().FileCoveragePct);
}

std::vector<Row> fileHeap::selected(std::uint64_t total, std::uint8_t pct) {
  return large::selected(take(), total, pct);
}

void fileHeap::push(Row row) {
  rows_.push_back(std::move(row));
  std::push_heap(rows_.begin(), rows_.end(), kHeapOrder);
}

void fileHeap::pop() {
  std::pop_heap(rows_.begin(), rows_.end(), kHeapOrder);
  rows_.pop_back();
}

std::vector<Row> fileHeap::take() { return std::exchange(rows_, {}); }

}  // namespace brevane::large
