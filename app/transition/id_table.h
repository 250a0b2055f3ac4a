// What the scan move's tables keyed by id (Kinds, Matches) share with a
// map: each finds an id through a tree's id index and shows its entries
// as a map's, so `at` and equality are written once for both.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace brevane::kit::ScanTransition {

// The entries such a table lists, in its own order.
template <class Entry>
class EntryList {
 public:
  using const_iterator = typename std::vector<Entry>::const_iterator;
  using iterator = const_iterator;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 protected:
  std::vector<Entry> entries_;
};

// The value of id, or std::out_of_range (with what) when table has none.
template <class Table>
auto valueAt(const Table& table, std::string_view id, const char* what) {
  const auto it = table.find(id);
  if (it == table.end()) throw std::out_of_range(what);
  return it->second;
}

// Whether table holds exactly the ids of entries, each with its value.
template <class Table, class Entries>
bool holdsExactly(const Table& table, const Entries& entries) {
  if (table.size() != entries.size()) return false;
  for (const auto& [id, value] : entries) {
    const auto other = table.find(id);
    if (other == table.end() || other->second != value) return false;
  }
  return true;
}

}  // namespace brevane::kit::ScanTransition
