// What the scan move's tables keyed by id (Kinds, Matches) share with a
// map: each finds an id through a tree's id index and shows its entries
// as a map's, so `at` and equality are written once for both.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace brevane::kit::ScanTransition {

// The entries such a table lists, in its own order. A table is never
// changed once made, so its copies share them.
template <class Entry>
class EntryList {
  // Room that is filled in place, never built first nor destroyed.
  static_assert(std::is_trivially_destructible_v<Entry>);

 public:
  using const_iterator = const Entry*;
  using iterator = const_iterator;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return entries_.get(); }
  const_iterator end() const { return entries_.get() + size_; }

 protected:
  // Room for up to `count` entries, for the caller to build in order from
  // the first and then count with listed. Filled through a pointer: a
  // vector appended to checked its room and kept its end in memory at
  // every entry.
  Entry* room(std::size_t count) {
    size_ = 0;
    Entry* const at = std::allocator<Entry>().allocate(count);
    entries_.reset(at, [count](Entry* e) {
      std::allocator<Entry>().deallocate(e, count);
    });
    return at;
  }
  void listed(std::size_t count) { size_ = count; }

 private:
  std::shared_ptr<Entry> entries_;
  std::size_t size_ = 0;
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
