// What match pairs: each new node's id with its old node's id. A scan move
// pairs tens of thousands of nodes, and a hash map of id texts cost two
// texts and a map node per pair to build and as many to free; this table
// lists each pair once as the two nodes' numbers, in the trees' own
// tables, which it holds (a copy of a node table shares its nodes and
// never sees them change), shows each pair as views into the nodes' ids
// when it is read, and finds a new id through the new tree's id index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/tree/node_table.h"

namespace brevane::kit::ScanTransition {

// What iteration and find show, shaped like a map's entry: the new id
// and the old id paired with it.
struct MatchEntry {
  std::string_view first;
  std::string_view second;
};

class Matches {
 public:
  using Number = NodeTable::Number;

  // Reads pair i of a table as a MatchEntry, made when it is read.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MatchEntry;
    using difference_type = std::ptrdiff_t;
    using reference = MatchEntry;
    // What -> points at: the entry, held by the pointer itself.
    struct pointer {
      MatchEntry entry;
      const MatchEntry* operator->() const { return &entry; }
    };

    const_iterator() = default;
    const_iterator(const Matches* table, std::size_t i)
        : table_(table), i_(i) {}

    MatchEntry operator*() const { return table_->entry(i_); }
    pointer operator->() const { return {**this}; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++i_;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      i_ = static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) {
      return it += n;
    }
    friend difference_type operator-(const const_iterator& x,
                                     const const_iterator& y) {
      return static_cast<difference_type>(x.i_) -
             static_cast<difference_type>(y.i_);
    }
    friend bool operator==(const const_iterator& x, const const_iterator& y) {
      return x.i_ == y.i_;
    }

   private:
    const Matches* table_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;

  Matches() = default;
  // toOld[n]: the number in old of the node paired with current's node n,
  // or kNone.
  Matches(const NodeTable& old, const NodeTable& current,
          const std::vector<Number>& toOld, Number kNone);

  std::size_t size() const { return numbers_.size(); }
  bool empty() const { return numbers_.empty(); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, numbers_.size()}; }

  const_iterator find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != end(); }
  // The old id paired with id; throws std::out_of_range when it has none,
  // as a map.
  std::string_view at(std::string_view id) const;

  // The same pairs.
  friend bool operator==(const Matches& x, const Matches& y);
  friend bool operator==(const Matches& x,
                         const std::unordered_map<std::string, std::string>& y);

 private:
  MatchEntry entry(std::size_t i) const {
    return {current_[numbers_[i]].id.view(), old_[olds_[i]].id.view()};
  }

  // Hold the nodes the entries' ids lie in.
  NodeTable old_;
  NodeTable current_;
  // Pair i's new node number, rising, and its old node's number.
  std::vector<Number> numbers_;
  std::vector<Number> olds_;
};

}  // namespace brevane::kit::ScanTransition
