// What the scan move made of each node of its merged tree, by id. A scan
// move classifies every node of a tree of tens of thousands, and a hash
// map of id texts cost an allocation or two per node to build and as many
// to free; this table keeps one small number per node and finds ids
// through the merged tree's own id index, which it shares.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/id_index.h"

namespace brevane::kit::ScanTransition {

enum class Kind {
  kept,
  newItem,  // spelt so because `new` is a keyword of C++
  moved,
  deleted,
  movedAway,
};

class Kinds {
 public:
  // What an iterator shows, shaped like a map's entry.
  struct Entry {
    std::string_view first;
    Kind second;
  };

  class const_iterator {
   public:
    const_iterator() = default;
    const Entry& operator*() const { return entry_; }
    const Entry* operator->() const { return &entry_; }
    const_iterator& operator++() {
      ++at_;
      settle();
      return *this;
    }
    friend bool operator==(const const_iterator& x, const const_iterator& y) {
      return x.at_ == y.at_;
    }

   private:
    friend class Kinds;
    const_iterator(const Kinds* kinds, IdIndex::const_iterator at)
        : kinds_(kinds), at_(at) {
      settle();
    }
    // Skips ids without a kind and loads the entry at at_.
    void settle();

    const Kinds* kinds_ = nullptr;
    IdIndex::const_iterator at_;
    Entry entry_{};
  };
  using iterator = const_iterator;

  Kinds() = default;
  // byNumber[n]: the kind of the node numbered n in index, if it has one.
  Kinds(std::shared_ptr<const IdIndex> index,
        const std::vector<std::optional<Kind>>& byNumber);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const;
  const_iterator end() const;
  const_iterator find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != end(); }
  // The kind of id; throws std::out_of_range when it has none, as a map.
  Kind at(std::string_view id) const;
  void clear() { *this = Kinds(); }

  // The same ids with the same kinds.
  friend bool operator==(const Kinds& x, const Kinds& y);

 private:
  static constexpr std::uint8_t kNone = 0xFF;
  // The kind of number n, kNone for a node without one.
  std::uint8_t kindOf(IdIndex::Number n) const {
    return n < byNumber_.size() ? byNumber_[n] : kNone;
  }

  std::shared_ptr<const IdIndex> index_;
  std::vector<std::uint8_t> byNumber_;
  std::size_t size_ = 0;
};

}  // namespace brevane::kit::ScanTransition
