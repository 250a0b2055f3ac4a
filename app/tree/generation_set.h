// A small set of generation indexes (history stops), kept sorted in one
// heap array that only a non-empty set has: nearly every node's set is
// empty, and an empty set is one null pointer, which a node builds, copies
// and drops with a single store or test. A std::vector took three words
// and its copy a length check and a call even when empty; a std::set took
// six words and a heap node per entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace brevane::kit {

class GenerationSet {
 public:
  using value_type = int;
  using const_iterator = const int*;
  using iterator = const_iterator;

  GenerationSet() = default;
  GenerationSet(std::initializer_list<int> items) {
    for (int g : items) insert(g);
  }
  GenerationSet(const GenerationSet& other)
      : items_(other.items_ == nullptr ? nullptr : copyOf(other.items_)) {}
  GenerationSet(GenerationSet&& other) noexcept
      : items_(std::exchange(other.items_, nullptr)) {}
  GenerationSet& operator=(const GenerationSet& other) {
    if (this != &other && (items_ != nullptr || other.items_ != nullptr)) {
      GenerationSet copy(other);
      std::swap(items_, copy.items_);
    }
    return *this;
  }
  GenerationSet& operator=(GenerationSet&& other) noexcept {
    if (this != &other) {
      delete[] items_;
      items_ = std::exchange(other.items_, nullptr);
    }
    return *this;
  }
  ~GenerationSet() { delete[] items_; }

  bool contains(int g) const { return std::binary_search(begin(), end(), g); }
  void insert(int g) {
    const int* at = std::lower_bound(begin(), end(), g);
    if (at != end() && *at == g) return;
    const std::size_t n = size();
    const auto before = static_cast<std::size_t>(at - begin());
    int* grown = new int[n + 2];
    grown[0] = static_cast<int>(n + 1);
    std::copy(begin(), at, grown + 1);
    grown[before + 1] = g;
    std::copy(at, end(), grown + before + 2);
    delete[] items_;
    items_ = grown;
  }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  bool empty() const { return items_ == nullptr; }
  std::size_t size() const {
    return items_ == nullptr ? 0 : static_cast<std::size_t>(items_[0]);
  }
  const_iterator begin() const {
    return items_ == nullptr ? nullptr : items_ + 1;
  }
  const_iterator end() const { return begin() + size(); }

  friend bool operator==(const GenerationSet& x, const GenerationSet& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }

 private:
  static int* copyOf(const int* items) {
    const auto n = static_cast<std::size_t>(items[0]) + 1;
    int* copy = new int[n];
    std::copy(items, items + n, copy);
    return copy;
  }

  // Null when empty; else the count, then the indexes ascending, each once.
  int* items_ = nullptr;
};

}  // namespace brevane::kit
