// The displayed tree's id index: node id to node number. One large tree
// holds tens of thousands of ids, and the transforms copy a tree and then
// add or remove a few rows, which copies the index. A node-based hash map
// made that copy one allocation per id and every lookup a chase through
// separate nodes; this one keeps the ids' bytes in one buffer, their
// entries in one array and the probe slots in another, so a copy is three
// block copies and a lookup touches three compact arrays.
//
// Layout: `slots_` is an open-addressing table (linear probing, at most
// half full counting removed slots); a slot of 32 bits holds the entry's
// position plus one in its low bits, as many as number the slots, and
// the same top bits of the upper half of the id's hash (0: empty, kGone:
// removed). Half the width of a slot holding both whole: the slots are
// most of the index's bytes, laid out, cleared and copied as a block.
// `entries_` holds each id's place in `bytes_` and its node number, in the
// order they were added; a removed id's entry stays, marked dead, until
// the next rehash.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/tree/id_bytes.h"
#include "app/tree/id_hash.h"
#include "app/tree/short_copy.h"

namespace brevane::kit {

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

  IdIndex() = default;
  // A copy keeps room for an eighth more ids, as a copied node table does:
  // a table's index is copied when a transform first adds or removes a
  // node, and growing a full buffer of ids copied all of them again.
  IdIndex(const IdIndex& other);
  // A copy with room for `room` more ids, for a caller that knows how many
  // it will add: growing past the room copies every entry and byte again.
  IdIndex(const IdIndex& other, std::size_t room);
  IdIndex& operator=(const IdIndex& other);
  IdIndex(IdIndex&&) noexcept = default;
  IdIndex& operator=(IdIndex&&) noexcept = default;

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, entries_.size()}; }
  const_iterator find(std::string_view id) const;
  bool contains(std::string_view id) const { return slotOf(id) != kNoSlot; }

  // What findMany gives for an id that is not present.
  static constexpr Number kMissing = ~Number{0};
  // The numbers of ids get(0) .. get(out.size() - 1), in out. A single
  // lookup in an index larger than the caches waits on three loads in a
  // row (slot, entry, key bytes); here the loads of a few ids ahead are
  // started early, so a bulk walk over a large tree overlaps them.
  template <class Get>
  void findMany(Get get, std::span<Number> out) const;

  // visit(id, number) for every id, in the order iteration gives, without
  // an iterator's stops at each removed entry.
  template <class Visit>
  void forEach(Visit visit) const {
    for (const Entry& e : entries_) {
      if (e.live) visit(keyOf(e), e.number);
    }
  }

  // Adds id with number n unless id is present; whether it was added.
  // In the header: a builder adds every node of a tree through here, and
  // the call's entry and exit were a good part of adding an id that has
  // room.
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
  // A plain copy guesses its room and takes the slots as they are; a copy
  // given its room sizes the slots and bytes for it.
  enum class Room { guessed, known };
  IdIndex(const IdIndex& other, std::size_t room, Room kind);

  using Slot = std::uint32_t;
  // No slot holding an entry has its low bits all set: the entries are
  // kept to half the slots (used_), so kGone is never one.
  static constexpr Slot kGone = ~Slot{0};
  static constexpr std::size_t kNoSlot = ~std::size_t{0};

  // The bits of a slot that an id whose hash is h keeps there.
  Slot tagOf(std::uint64_t h) const {
    return static_cast<Slot>(h >> 32) & ~entryBits_;
  }
  bool tagged(Slot slot, Slot tag) const { return (slot & ~entryBits_) == tag; }
  // The position of the entry that a slot holding one names.
  std::size_t entryOf(Slot slot) const { return (slot & entryBits_) - 1; }

  std::string_view keyOf(const Entry& e) const {
    return {bytes_.data() + e.offset, e.length};
  }
  // The slot holding id, or kNoSlot.
  std::size_t slotOf(std::string_view id) const;
  // The same for an id whose hash is h, in a table with slots.
  std::size_t slotOf(std::string_view id, std::uint64_t h) const;
  // Makes room for one more id in the slots.
  void grow();
  // Makes room for one more id of idSize bytes in the slots, the entries
  // and the bytes.
  void makeRoom(std::size_t idSize);
  // Adds id, which is not present and whose hash is h, with number n,
  // making room first. Out of line, with all that growing asks: adding an
  // id where all have room then keeps few values at hand, which made its
  // call's entry and exit a good part of it.
  [[gnu::noinline]] bool addGrowing(std::string_view id, Number n,
                                    std::uint64_t h);
  // Adds id with number n in slot s, empty or removed, its hash's bits
  // being tag, where the entries and the bytes have room.
  void place(std::string_view id, Number n, std::size_t s, Slot tag);
  void rehash(std::size_t capacity);
  // Adds the live ids of entries (their keys in bytes) to this index's
  // empty lists, and lays out `capacity` slots for them.
  void refill(std::span<const Entry> entries, std::string_view bytes,
              std::size_t capacity);

  std::vector<Slot> slots_;
  // The low bits of a slot, which hold an entry's position plus one: the
  // slots' count less one (a count of at most 2^32 slots, which holds more
  // ids than the node numbers do).
  Slot entryBits_ = 0;
  std::vector<Entry> entries_;
  IdBytes bytes_;
  std::size_t live_ = 0;
  // The entries, removed ones included: at least the slots not empty, so
  // that keeping it to half the slots bounds both.
  std::size_t used_ = 0;
};

inline bool IdIndex::tryEmplace(std::string_view id, Number n) {
  const std::uint64_t h = hashId(id);
  if (slots_.empty()) [[unlikely]] {
    return addGrowing(id, n, h);
  }
  // One probe both looks for id and finds its slot: the first removed
  // slot on the way, else the empty one that ends the probe (the slots
  // are never more than half full, so one does).
  std::size_t s = kNoSlot;
  const Slot tag = tagOf(h);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const Slot slot = slots_[at];
    if (slot == 0) {
      if (s == kNoSlot) s = at;
      break;
    }
    if (slot == kGone) {
      if (s == kNoSlot) s = at;
    } else if (tagged(slot, tag) && keyOf(entries_[entryOf(slot)]) == id) {
      return false;
    }
  }
  if ((used_ + 1) * 2 > slots_.size() ||
      entries_.size() == entries_.capacity() ||
      bytes_.capacity() - bytes_.size() < id.size()) [[unlikely]] {
    return addGrowing(id, n, h);
  }
  place(id, n, s, tag);
  return true;
}

inline void IdIndex::place(std::string_view id, Number n, std::size_t s,
                           Slot tag) {
  ++used_;
  entries_.push_back({static_cast<std::uint32_t>(bytes_.size()),
                      static_cast<std::uint32_t>(id.size()), n, true});
  bytes_.appendInRoom(id);
  slots_[s] = tag | static_cast<Slot>(entries_.size());
  ++live_;
}

template <class Get>
void IdIndex::findMany(Get get, std::span<Number> out) const {
  const std::size_t n = out.size();
  if (slots_.empty()) {
    std::fill(out.begin(), out.end(), kMissing);
    return;
  }
  // Five stages, kStep ids apart: fetch the id's bytes; hash them and
  // fetch the home slot; read it
  // and fetch the entry it names; fetch the entry's key bytes; compare.
  // An id not settled by its home slot takes the ordinary probe.
  constexpr std::size_t kStep = 4;
  constexpr std::size_t kRing = 16;  // more than three steps of ids
  constexpr std::uint64_t kNoEntry = ~std::uint64_t{0};
  std::uint64_t hash[kRing];
  std::uint64_t entry[kRing];
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < n + 3 * kStep; ++i) {
    if (i + kStep < n) __builtin_prefetch(get(i + kStep).data());
    if (i < n) {
      const std::uint64_t h = hashId(get(i));
      hash[i % kRing] = h;
      __builtin_prefetch(&slots_[h & mask]);
    }
    if (i >= kStep && i - kStep < n) {
      const std::size_t j = i - kStep;
      const std::uint64_t h = hash[j % kRing];
      const Slot slot = slots_[h & mask];
      std::uint64_t e = kNoEntry;
      if (slot != 0 && slot != kGone && tagged(slot, tagOf(h))) {
        e = entryOf(slot);
        __builtin_prefetch(&entries_[e]);
      }
      entry[j % kRing] = e;
    }
    if (i >= 2 * kStep && i - 2 * kStep < n) {
      const std::uint64_t e = entry[(i - 2 * kStep) % kRing];
      if (e != kNoEntry) __builtin_prefetch(bytes_.data() + entries_[e].offset);
    }
    if (i >= 3 * kStep) {
      const std::size_t j = i - 3 * kStep;
      const std::string_view id = get(j);
      const std::uint64_t e = entry[j % kRing];
      if (e != kNoEntry && keyOf(entries_[e]) == id) {
        out[j] = entries_[e].number;
        continue;
      }
      const std::size_t s = slotOf(id);
      out[j] = s == kNoSlot ? kMissing : entries_[entryOf(slots_[s])].number;
    }
  }
}

}  // namespace brevane::kit
