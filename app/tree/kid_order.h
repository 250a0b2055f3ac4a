// Orders one folder's kids at a time for finish: real rows first, then
// larger first at the ordering generation, else as they stood. The lists
// are kept from folder to folder: new lists per folder were an allocation
// and a free for each.
//
// Each kid is ranked by one integer (its size, larger first), real rows
// and rest rows apart, and a folder's few kids are inserted in turn, which
// keeps kids of one size as they stood: comparing three fields per step
// was most of ordering a served tree's kids, whose sizes come in no order.
// Sizes that are no number have no such rank; a folder with one is ordered
// by the three fields, as before, so it takes the same order as ever.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/tree/node_table.h"
#include "app/tree/shared_text.h"

namespace brevane::kit {

class KidOrder {
 public:
  using Number = NodeTable::Number;

  void clear() {
    real_.size = 0;
    rest_.size = 0;
    count_ = 0;
    noNumber_ = false;
    moved_ = false;
    way_ = Way::asAdded;
  }
  // The folder's next kid; number kMissing for an id without a node, which
  // orders as a real row of size 0.
  // A folder's first kids are put in place by rank as they come, which
  // keeps equal ranks by place without comparing it: sorting them after
  // walked every kid once more, and once more to tell whether they stood
  // in order. Past those, kids are sorted by put.
  // Each list is a store at its end, with room for every kid of the
  // folder: a push, asking for room each time, cost as much again.
  void add(bool rest, double size, Number number) {
    if (count_ == room_) [[unlikely]]
      grow();
    noNumber_ |= std::isnan(size);
    List& kids = rest ? rest_ : real_;
    const Kid kid{rank(size), count_++, number};
    Kid* const first = kids.at.get();
    const std::uint32_t last = kids.size++;
    first[last] = kid;
    if (last == 0 || last >= kInserted) return;
    if (!(kid.rank < first[last - 1].rank)) return;
    moved_ = true;
    // A kid that goes first moves the ones before it up at once; any
    // other stops at a kid of the folder's first, so its steps need not
    // look for the start.
    if (kid.rank < first[0].rank) {
      std::move_backward(first, first + last, first + last + 1);
      first[0] = kid;
      return;
    }
    Kid* at = first + last;
    for (; kid.rank < at[-1].rank; --at) *at = at[-1];
    *at = kid;
  }
  // Whether a kid added since clear ordered by a size that is no number.
  bool sawNoNumber() const { return noNumber_; }
  // Puts folder n's kids, lined up with what was added, in order; frame
  // is the generation the sizes were taken at. edited, when given, is node
  // n as the caller already holds it to edit: editing it again looked its
  // block up once more.
  void put(NodeTable& nodes, Number n, std::size_t frame,
           VNode* edited = nullptr) {
    if (count_ < 2) return;
    // A volume's kids are left as added, as are kids in order by the
    // three fields.
    if (nodes[n].role == DiskRole::volume ||
        (noNumber_ && !byFields(nodes, frame))) {
      if (moved_) asAdded();
      return;
    }
    if (noNumber_) {
      way_ = Way::placed;
    } else {
      way_ = Way::grouped;
      // A finished tree finished again is already in order.
      if (inOrder()) return;
      byRank(real_);
      byRank(rest_);
      placeGrouped(edited != nullptr ? edited->kids : nodes.edit(n).kids);
      return;
    }
    permute(edited != nullptr ? edited->kids : nodes.edit(n).kids);
  }
  // After put, the kids' numbers in their order.
  template <typename Visit>
  void forEachNumber(Visit visit) const {
    if (way_ == Way::grouped) {
      for (const Kid& k : real_) visit(k.number);
      for (const Kid& k : rest_) visit(k.number);
    } else if (way_ == Way::placed) {
      for (Number k : placed_) visit(k);
    } else {
      // Both lists as added, merged back by place.
      std::size_t i = 0;
      std::size_t j = 0;
      while (i < real_.size || j < rest_.size) {
        const bool realNext =
            j == rest_.size ||
            (i < real_.size && real_.at[i].was < rest_.at[j].was);
        visit(realNext ? real_.at[i++].number : rest_.at[j++].number);
      }
    }
  }

 private:
  struct Kid {
    std::uint64_t rank;
    std::uint32_t was;
    Number number;
  };
  // A folder's real or rest rows: the first size of room_.
  struct List {
    std::unique_ptr<Kid[]> at;
    std::uint32_t size = 0;

    Kid* begin() { return at.get(); }
    Kid* end() { return at.get() + size; }
    const Kid* begin() const { return at.get(); }
    const Kid* end() const { return at.get() + size; }
    bool empty() const { return size == 0; }
    const Kid& front() const { return at[0]; }
    const Kid& back() const { return at[size - 1]; }
  };
  // How forEachNumber finds the order put left.
  enum class Way { asAdded, grouped, placed };

  // Larger sizes first: an unsigned order of the size's bits, turned
  // round. -0 and 0 compare equal as sizes, so they rank alike.
  // A positive size's bits but the sign are turned round, a negative
  // size's kept: taken by a mask from the sign, not a branch.
  static std::uint64_t rank(double size) {
    const auto bits = std::bit_cast<std::uint64_t>(size + 0.0);
    const auto negative =
        static_cast<std::uint64_t>(std::bit_cast<std::int64_t>(bits) >> 63);
    return bits ^ (~negative >> 1);
  }

  // How many of a list's first kids are put in place as they come.
  static constexpr std::size_t kInserted = 32;

  // Each list's first kids stand by rank already, and the rest as added;
  // each is in order when no kid moved and the rest's ranks do not fall.
  // Real rows then stand before rest rows when the last real one does.
  bool inOrder() const {
    return !moved_ && addedInOrder(real_) && addedInOrder(rest_) &&
           (real_.empty() || rest_.empty() ||
            real_.back().was < rest_.front().was);
  }
  static bool addedInOrder(const List& kids) {
    if (kids.size <= kInserted) return true;
    return std::is_sorted(
        kids.begin() + kInserted - 1, kids.end(),
        [](const Kid& x, const Kid& y) { return x.rank < y.rank; });
  }
  // By rank, then place: a list of more than its first kids is sorted.
  static void byRank(List& kids) {
    if (kids.size <= kInserted) return;
    std::sort(kids.begin(), kids.end(), [](const Kid& x, const Kid& y) {
      return x.rank != y.rank ? x.rank < y.rank : x.was < y.was;
    });
  }
  // Each list back in the order its kids were added.
  void asAdded() {
    for (List* kids : {&real_, &rest_}) {
      std::sort(kids->begin(), kids->end(),
                [](const Kid& x, const Kid& y) { return x.was < y.was; });
    }
  }
  // Room for twice as many kids, those of the folder so far kept.
  [[gnu::noinline]] void grow() {
    room_ = std::max<std::uint32_t>(2 * room_, 16);
    for (List* kids : {&real_, &rest_}) {
      auto at = std::make_unique_for_overwrite<Kid[]>(room_);
      std::copy(kids->begin(), kids->end(), at.get());
      kids->at = std::move(at);
    }
  }

  // The order by the three fields, the kids read again from nodes; false
  // when they stand in it already. Fills placed_ and from_.
  bool byFields(const NodeTable& nodes, std::size_t frame) {
    struct Key {
      bool rest;
      double size;
      std::uint32_t was;
      Number number;
    };
    std::vector<Key> keys(count_);
    for (const List* part : {&real_, &rest_}) {
      for (const Kid& kid : *part) {
        Key& key = keys[kid.was];
        key = {part == &rest_, 0, kid.was, kid.number};
        if (kid.number == NodeTable::kMissing) continue;
        const VNode& child = nodes[kid.number];
        key.size = frame < child.a.size() ? child.a[frame] : 0.0;
      }
    }
    auto before = [](const Key& x, const Key& y) {
      if (x.rest != y.rest) return !x.rest;
      if (x.size != y.size) return x.size > y.size;
      return x.was < y.was;
    };
    if (std::is_sorted(keys.begin(), keys.end(), before)) return false;
    std::sort(keys.begin(), keys.end(), before);
    placed_.clear();
    from_.clear();
    for (const Key& k : keys) {
      placed_.push_back(k.number);
      from_.push_back(k.was);
    }
    return true;
  }

  // Puts the kids in the grouped lists' order. A text is two words that
  // own what they point to, so each is moved by its words, once, through
  // a list aside: following the cycles of the move, with a list of places
  // filled first, cost twice as much. Each text ends up in one place, so
  // no count of holders changes. Out of line: most folders of a finished
  // tree are in order already, and put stays small enough to inline.
  [[gnu::noinline]] void placeGrouped(KidList& ids) {
    static_assert(sizeof(SharedText) == sizeof(Words));
    if (aside_.size() < count_) aside_.resize(count_);
    Words* to = aside_.data();
    const SharedText* const from = ids.data();
    for (const List* part : {&real_, &rest_}) {
      for (const Kid& k : *part) {
        std::memcpy(static_cast<void*>(to++), &from[k.was], sizeof(Words));
      }
    }
    std::memcpy(static_cast<void*>(ids.data()), aside_.data(),
                count_ * sizeof(Words));
  }

  // Puts ids[from_[j]] at j, following each cycle of the move once: one
  // move per id, not two through a list aside.
  template <typename Id, typename Room>
  void permute(std::vector<Id, Room>& ids) {
    for (std::uint32_t i = 0; i < count_; ++i) {
      if (from_[i] == i) continue;
      Id first = std::move(ids[i]);
      std::uint32_t j = i;
      for (;;) {
        const std::uint32_t f = from_[j];
        from_[j] = j;
        if (f == i) {
          ids[j] = std::move(first);
          break;
        }
        ids[j] = std::move(ids[f]);
        j = f;
      }
    }
  }

  List real_;
  List rest_;
  // Each list's room.
  std::uint32_t room_ = 0;
  std::uint32_t count_ = 0;
  bool noNumber_ = false;
  // Whether a kid was put before one added earlier.
  bool moved_ = false;
  Way way_ = Way::asAdded;
  // The numbers in order, when put ordered by the three fields.
  std::vector<Number> placed_;
  // The places the kids come from, for permute: its first count_.
  std::vector<std::uint32_t> from_;
  // The words of the kids' texts in their order, for placeGrouped: its
  // first count_. It only grows, so a larger folder after a smaller one
  // fills no room it then overwrites.
  struct Words {
    std::uint64_t word[2];
  };
  std::vector<Words> aside_;
};

}  // namespace brevane::kit
