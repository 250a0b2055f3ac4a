#include "app/tree/id_index.h"

#include <bit>

namespace brevane::kit {

void IdIndex::const_iterator::settle() {
  const auto& entries = index_->entries_;
  while (at_ < entries.size() && !entries[at_].live) ++at_;
  if (at_ < entries.size()) {
    value_ = {index_->keyOf(entries[at_]), entries[at_].number};
  }
}

std::size_t IdIndex::slotOf(std::string_view id) const {
  if (slots_.empty()) return kNoSlot;
  return slotOf(id, hashId(id));
}

std::size_t IdIndex::slotOf(std::string_view id, std::uint64_t h) const {
  const Slot tag = tagOf(h);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = h & mask;; s = (s + 1) & mask) {
    const Slot slot = slots_[s];
    if (slot == 0) return kNoSlot;
    if (slot != kGone && tagged(slot, tag)) {
      const Entry& e = entries_[entryOf(slot)];
      if (keyOf(e) == id) return s;
    }
  }
}

IdIndex::const_iterator IdIndex::find(std::string_view id) const {
  const std::size_t s = slotOf(id);
  if (s == kNoSlot) return end();
  return {this, entryOf(slots_[s])};
}

IdIndex::IdIndex(const IdIndex& other)
    : IdIndex(other, other.entries_.size() / 8, Room::guessed) {}

IdIndex::IdIndex(const IdIndex& other, std::size_t room)
    : IdIndex(other, room, Room::known) {}

IdIndex::IdIndex(const IdIndex& other, std::size_t room, Room kind)
    : live_(other.live_), used_(other.used_) {
  entries_.reserve(other.entries_.size() + room);
  // A known room holds ids as long as the others, give or take a prefix.
  constexpr std::size_t kPrefix = 8;
  const std::size_t each =
      other.entries_.empty() ? 0 : other.bytes_.size() / other.entries_.size();
  bytes_.reserve(other.bytes_.size() + (kind == Room::known
                                            ? room * (each + kPrefix)
                                            : other.bytes_.size() / 8));
  // Slots that a known room would outgrow are laid out at their final
  // size straight from other's live ids, not copied only to be rehashed.
  // A guessed room keeps the copy: rehashing costs more than copying when
  // few ids follow.
  if (kind == Room::known &&
      (other.used_ + room + 1) * 2 > other.slots_.size()) {
    refill(other.entries_, other.bytes_.view(),
           std::bit_ceil((other.live_ + room + 1) * 2));
    return;
  }
  slots_ = other.slots_;
  entryBits_ = other.entryBits_;
  entries_ = other.entries_;
  bytes_ = other.bytes_;
}

IdIndex& IdIndex::operator=(const IdIndex& other) {
  if (this != &other) *this = IdIndex(other);
  return *this;
}

void IdIndex::makeRoom(std::size_t idSize) {
  grow();
  if (entries_.size() == entries_.capacity()) {
    entries_.reserve(std::max<std::size_t>(2 * entries_.size(), 16));
  }
  if (bytes_.capacity() - bytes_.size() < idSize) {
    bytes_.reserve(std::max(2 * bytes_.capacity(), bytes_.size() + idSize));
  }
}

bool IdIndex::addGrowing(std::string_view id, Number n, std::uint64_t h) {
  makeRoom(id.size());
  // Growing the slots moves every id: the slot is found anew.
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = h & mask;
  while (slots_[s] != 0 && slots_[s] != kGone) s = (s + 1) & mask;
  place(id, n, s, tagOf(h));
  return true;
}

void IdIndex::assign(std::string_view id, Number n) {
  const std::size_t s = slotOf(id);
  if (s != kNoSlot) entries_[entryOf(slots_[s])].number = n;
}

bool IdIndex::erase(std::string_view id) {
  const std::size_t s = slotOf(id);
  if (s == kNoSlot) return false;
  entries_[entryOf(slots_[s])].live = false;
  slots_[s] = kGone;
  --live_;
  return true;
}

void IdIndex::reserve(std::size_t n) {
  if ((n + 1) * 2 > slots_.size()) rehash(std::bit_ceil((n + 1) * 2));
  entries_.reserve(n);
  // An empty index gets room for ids of a typical length too: growing
  // the bytes copied all of them each time.
  constexpr std::size_t kTypicalId = 24;
  if (bytes_.empty()) bytes_.reserve(n * kTypicalId);
}

void IdIndex::grow() {
  if ((used_ + 1) * 2 <= slots_.size()) return;
  // Removed slots are dropped on the way; double only when the live ids
  // alone need it.
  const std::size_t need =
      std::bit_ceil(std::max<std::size_t>((live_ + 1) * 2, 16));
  rehash(need < slots_.size() ? slots_.size() : need);
}

void IdIndex::rehash(std::size_t capacity) {
  // The lists are taken aside and refilled with their live ids, keeping
  // their room: a copy made for a known room has its room for the ids
  // that follow.
  std::vector<Entry> entries;
  IdBytes bytes;
  entries.reserve(std::max(entries_.capacity(), live_));
  bytes.reserve(bytes_.capacity());
  entries.swap(entries_);
  bytes.swap(bytes_);
  refill(entries, bytes.view(), capacity);
}

void IdIndex::refill(std::span<const Entry> entries, std::string_view bytes,
                     std::size_t capacity) {
  capacity = std::max<std::size_t>(capacity, 16);
  // Dead entries and their bytes are left behind.
  for (const Entry& e : entries) {
    if (!e.live) continue;
    entries_.push_back(
        {static_cast<std::uint32_t>(bytes_.size()), e.length, e.number, true});
    bytes_.append(bytes.substr(e.offset, e.length));
  }
  live_ = entries_.size();
  // Value-made, so the empty slots are written as a block, not one by one.
  slots_ = std::vector<Slot>(capacity);
  entryBits_ = static_cast<Slot>(capacity - 1);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::uint64_t h = hashId(keyOf(entries_[i]));
    std::size_t s = h & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = tagOf(h) | static_cast<Slot>(i + 1);
  }
  used_ = entries_.size();
}

}  // namespace brevane::kit
