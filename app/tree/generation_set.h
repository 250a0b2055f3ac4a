// A small set of generation indexes (history stops), kept as a sorted
// vector: nearly every node's set is empty, and an empty vector costs
// neither an allocation nor more than three words in a node, where a
// std::set took six and a heap node per entry.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace brevane::kit {

class GenerationSet {
 public:
  using value_type = int;
  using const_iterator = std::vector<int>::const_iterator;
  using iterator = const_iterator;

  GenerationSet() = default;
  GenerationSet(std::initializer_list<int> items) {
    for (int g : items) insert(g);
  }

  bool contains(int g) const { return std::ranges::binary_search(items_, g); }
  void insert(int g) {
    const auto at = std::ranges::lower_bound(items_, g);
    if (at == items_.end() || *at != g) items_.insert(at, g);
  }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  friend bool operator==(const GenerationSet&, const GenerationSet&) = default;

 private:
  // Ascending, each index once.
  std::vector<int> items_;
};

}  // namespace brevane::kit
