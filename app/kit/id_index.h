// The displayed tree's id index: node id to node number. One large tree
// holds tens of thousands of ids, and the transforms copy a tree and then
// add or remove a few rows, which copies the index. A node-based hash map
// made that copy one allocation per id and every lookup a chase through
// separate nodes; this one keeps the ids' bytes in one buffer, their
// entries in one array and the probe slots in another, so a copy is three
// block copies and a lookup touches three compact arrays.
//
// Layout: `slots_` is an open-addressing table (linear probing, at most
// half full counting removed slots); a slot holds the upper half of the
// id's hash and the entry's position plus one (0: empty, kGone: removed).
// `entries_` holds each id's place in `bytes_` and its node number, in the
// order they were added; a removed id's entry stays, marked dead, until
// the next rehash.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevane::kit {

// A fast hash of short texts, eight bytes at a time.
std::uint64_t hashId(std::string_view id) noexcept;

class IdIndex {
 public:
  using Number = std::uint32_t;
  // What an iterator shows, shaped like a map's entry.
  using value_type = std::pair<std::string_view, Number>;

  class const_iterator {
   public:
    const_iterator() = default;
    const value_type& operator*() const { return value_; }
    const value_type* operator->() const { return &value_; }
    const_iterator& operator++() {
      ++at_;
      settle();
      return *this;
    }
    friend bool operator==(const const_iterator& x, const const_iterator& y) {
      return x.at_ == y.at_;
    }

   private:
    friend class IdIndex;
    const_iterator(const IdIndex* index, std::size_t at)
        : index_(index), at_(at) {
      settle();
    }
    // Skips dead entries and loads the entry at at_.
    void settle();

    const IdIndex* index_ = nullptr;
    std::size_t at_ = 0;
    value_type value_;
  };
  using iterator = const_iterator;

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, entries_.size()}; }
  const_iterator find(std::string_view id) const;
  bool contains(std::string_view id) const { return slotOf(id) != kNoSlot; }

  // Adds id with number n unless id is present; whether it was added.
  bool tryEmplace(std::string_view id, Number n);
  // Sets the number of an id that is present.
  void assign(std::string_view id, Number n);
  // Removes id; whether it was present.
  bool erase(std::string_view id);
  void reserve(std::size_t n);

 private:
  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
    Number number;
    bool live;
  };
  static constexpr std::uint64_t kGone = ~std::uint64_t{0};
  static constexpr std::size_t kNoSlot = ~std::size_t{0};

  std::string_view keyOf(const Entry& e) const {
    return {bytes_.data() + e.offset, e.length};
  }
  // The slot holding id, or kNoSlot.
  std::size_t slotOf(std::string_view id) const;
  // Makes room for one more id.
  void grow();
  void rehash(std::size_t capacity);

  std::vector<std::uint64_t> slots_;
  std::vector<Entry> entries_;
  std::string bytes_;
  std::size_t live_ = 0;
  std::size_t used_ = 0;  // slots not empty, removed ones included
};

}  // namespace brevane::kit
