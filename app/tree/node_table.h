// The displayed tree's nodes by id. Nodes sit in a vector and carry a
// number (their slot) so that the chart layouts walk the tree without
// hashing names; the id index is shared between copies of a table and
// copied only when one of them adds or removes a node.
//
// The nodes sit in blocks of kBlock, held through shared pointers, and
// copies of a table share the blocks they have in common: a transform
// keeps most of a tree as it was, and copying each kept node (its ids,
// its kids' ids) was most of its cost. A block is copied only when a table
// that shares it changes one of its nodes (edit), so the tables still
// behave as values; within a block the nodes lie side by side, as the
// walks over a whole tree want them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/tree/id_index.h"
#include "app/tree/number_list.h"
#include "app/tree/vnode.h"

namespace brevane::kit {

class NodeTable {
 public:
  using Number = std::uint32_t;
  static_assert(std::is_same_v<NumberList::value_type, Number>);

  NodeTable() : index_(std::make_shared<IdIndex>()) {}
  // A copy keeps room for an eighth more nodes: the transforms copy a tree
  // and then add a few rows, and growing a full table moves every node.
  NodeTable(const NodeTable& other);
  NodeTable& operator=(const NodeTable& other);
  NodeTable(NodeTable&& other) noexcept;
  NodeTable& operator=(NodeTable&& other) noexcept;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool contains(std::string_view id) const { return index_->contains(id); }
  std::optional<Number> number(std::string_view id) const;
  // What numbers gives for an id without a node.
  static constexpr Number kMissing = IdIndex::kMissing;
  // The numbers of ids get(0) .. get(out.size() - 1): far quicker than a
  // number() per id when a walk looks up most of a large tree.
  template <class Get>
  void numbers(Get get, std::span<Number> out) const {
    index_->findMany(get, out);
  }
  // The numbers of a list of ids, kMissing for one without a node.
  std::vector<Number> numbers(std::span<const SharedText> ids) const;
  std::vector<Number> numbers(std::span<const std::string> ids) const;
  // Every node's kids by number, lined up with its `kids`: node n's are
  // at[start[n] .. start[n + 1]), kMissing for an id without a node.
  struct KidNumbers {
    NumberList start;
    NumberList at;
    std::span<const Number> of(Number n) const {
      return {at.data() + start[n], at.data() + start[n + 1]};
    }
  };
  KidNumbers kidNumbers() const;
  // The same, trying first for node n's kids the numbers
  // guessKids[guessStart[n] .. guessStart[n + 1]): its kids in order with
  // the missing ones left out, as a finished tree's links hold them. A
  // guess counts only when the node there has the kid's id, so a stale or
  // foreign guess costs a lookup, never a wrong number; a tree finished
  // again mostly skips the hashing.
  KidNumbers kidNumbers(std::span<const Number> guessStart,
                        std::span<const Number> guessKids) const;
  // The numbers of ids listed mostly in number order, as a tree's order is
  // when its table was filled along it (kMissing for an id without a
  // node): each id is first tried at the number after the one before it.
  NumberList numbersAlong(std::span<const SharedText> ids) const;
  NumberList numbersAlong(std::span<const std::string> ids) const;
  // Whether node n exists and has that id: the check of a guessed number.
  bool holds(Number n, std::string_view id) const {
    return n < size_ && (*this)[n].id == id;
  }
  // The same for an id shared with the node's own, as kids and order
  // share them: then one pointer is compared, not the bytes.
  bool holds(Number n, const SharedText& id) const {
    return n < size_ && (*this)[n].id == id;
  }
  bool holds(Number n, const std::string& id) const {
    return holds(n, std::string_view(id));
  }
  const VNode* find(std::string_view id) const;
  const VNode& operator[](Number n) const {
    return starts_[n >> kBlockBits][n & (kBlock - 1)];
  }
  // Node n to change in place: its block is copied first when another
  // table shares it. Keep its id.
  VNode& edit(Number n) {
    const std::size_t b = n >> kBlockBits;
    if (blocks_[b].use_count() > 1) unshare(b);
    return starts_[b][n & (kBlock - 1)];
  }
  // The same by id; nullptr when no node has it.
  VNode* findToEdit(std::string_view id);
  // Every node, in no particular order.
  auto all() const {
    return std::views::iota(Number{0}, static_cast<Number>(size_)) |
           std::views::transform(
               [this](Number n) -> const VNode& { return (*this)[n]; });
  }
  std::shared_ptr<const IdIndex> index() const { return index_; }
  // Whether both tables hold the very same blocks and index. A change to a
  // table copies first what another table shares (edit, ownIndex), so a
  // copy kept aside still holds this with its source exactly while
  // neither has changed.
  bool sameState(const NodeTable& other) const {
    return size_ == other.size_ && index_ == other.index_ &&
           starts_ == other.starts_;
  }

  // Stores the node under its id, replacing a node with that id.
  void insert(VNode node);
  // Stores the node under its id unless that id is taken; its number, or
  // nothing when the id was taken (the table is then unchanged).
  std::optional<Number> insertNew(VNode node);
  // Adds a node with that id and nothing else set, unless the id is taken:
  // its number, for the caller to fill in place (keeping the id), or
  // nothing when the id was taken.
  std::optional<Number> addNew(const SharedText& id);
  // The same, giving the fresh node itself (nullptr when the id was taken).
  // A builder that fills many nodes in place keeps these: a node never
  // moves while its table is neither copied nor made smaller, and looking
  // each one up again by number (edit) was a good part of filling it. In
  // the header, with the index's part and the push: a tree is built one
  // call per node, and three calls' entries and exits were a good part of
  // adding a node.
  // More, when given, is what else VNode is built with beside the id.
  template <class... More>
  VNode* addNewNode(const SharedText& id, const More&... more) {
    if (!ownIndex().tryEmplace(id, static_cast<Number>(size_))) {
      return nullptr;
    }
    return &push(id, more...);
  }
  // Removes the node with that id, if any. The last node takes its number.
  void erase(std::string_view id);
  void reserve(std::size_t n);
  // A copy without the nodes whose numbers gone marks, with room for
  // `room` more. Kept nodes keep their numbers, but for the last ones,
  // which fill the gaps; the id index is shared until then and changes
  // only where a node went or moved, so no kept id is hashed again.
  // numbering, when given, receives each node's number in the copy
  // (kMissing for one left out).
  NodeTable without(std::span<const char> gone, std::size_t room,
                    std::vector<Number>* numbering = nullptr) const;
  // The same for a caller that changes every kept node: make(into, node,
  // n) appends to `into` the copy of node n as it is to be, and no block
  // is shared. Copying a node whole and then editing it copied much of it
  // twice. Made in the header with the caller's make: a call through a
  // pointer per node, and the copy's entry and exit, were a good part of
  // copying a node.
  template <class Make>
  NodeTable without(std::span<const char> gone, std::size_t room,
                    std::vector<Number>* numbering, const Make& make) const {
    return withoutMade(gone, room, numbering, make);
  }

  // Same ids with equal nodes, whatever their numbers.
  friend bool operator==(const NodeTable& x, const NodeTable& y);

 private:
  // 64 nodes of some 320 bytes: large enough that the walks read on
  // within a block and the table of blocks stays in the nearest cache,
  // small enough that changing one node copies little beside it.
  static constexpr unsigned kBlockBits = 6;
  static constexpr Number kBlock = Number{1} << kBlockBits;
  // A block's nodes, numbered from a multiple of kBlock. Every block but
  // the last is full.
  using Block = std::vector<VNode>;

  // The make of a copy that keeps each node as it is: a block with no
  // gap and no node to move in is then shared, not copied.
  struct CopyWhole {
    void operator()(Block& into, const VNode& node, Number) const {
      into.push_back(node);
    }
  };
  template <class Make>
  NodeTable withoutMade(std::span<const char> gone, std::size_t room,
                        std::vector<Number>* numbering, const Make& make) const;
  // The numbers of the nodes marks says go, rising, of which there are
  // `going`: the passes of without visit them, not every node again.
  static std::vector<Number> goners(std::span<const char> marks,
                                    std::size_t going);

  template <class Text>
  std::vector<Number> numbersOf(std::span<const Text> ids) const;
  template <class Text>
  NumberList numbersAlongOf(std::span<const Text> ids) const;

  // The index to change: copied first when another table shares it.
  IdIndex& ownIndex() {
    if (index_.use_count() > 1) unshareIndex();
    return *index_;
  }
  void unshareIndex();
  // Puts a copy of block b, which another table shares, in its place.
  void unshare(std::size_t b);
  // Adds a block at the end.
  void append(std::shared_ptr<Block> block);
  // A node added at number size(), default-built, to fill in place.
  VNode& push();
  // The same with its id set.
  template <class... More>
  VNode& push(const SharedText& id, const More&... more) {
    if ((size_ & (kBlock - 1)) == 0 || blocks_.back().use_count() > 1)
        [[unlikely]] {
      makeRoom();
    }
    ++size_;
    // Built with its id: setting it afterwards was a copy and a release
    // more.
    return blocks_.back()->emplace_back(id, more...);
  }
  // Room for push: a fresh block when the last is full, a copy of the last
  // when another table shares it. Out of line, so that a push where the
  // last block has room is a short call.
  [[gnu::noinline]] void makeRoom();
  // Drops the last node.
  void pop();

  std::vector<std::shared_ptr<Block>> blocks_;
  // Each block's first node: a lookup by number then reads one pointer
  // before the node, as it did when the nodes lay in one vector. A block
  // never holds more than kBlock nodes, so its nodes never move.
  std::vector<VNode*> starts_;
  std::size_t size_ = 0;
  std::shared_ptr<IdIndex> index_;
};

template <class Make>
NodeTable NodeTable::withoutMade(std::span<const char> gone, std::size_t room,
                                 std::vector<Number>* numbering,
                                 const Make& make) const {
  constexpr bool whole = std::is_same_v<Make, CopyWhole>;
  const std::size_t count = size_;
  auto goes = [&](std::size_t n) { return n < gone.size() && gone[n] != 0; };
  // Marks past the last node count for nothing.
  const std::span<const char> marks = gone.first(std::min(count, gone.size()));
  const auto kept = count - static_cast<std::size_t>(std::ranges::count_if(
                                marks, [](char g) { return g != 0; }));
  std::vector<Number> unused;
  std::vector<Number>& now = numbering != nullptr ? *numbering : unused;
  if (numbering != nullptr) now.assign(count, kMissing);
  NodeTable out;
  if (kept < count / 2) {
    // Most nodes go (a refine of a folder near the root): indexing the
    // few kept ones afresh beats copying the index and erasing the rest.
    out.reserve(kept + room);
    for (std::size_t n = 0; n < count; ++n) {
      if (goes(n)) continue;
      const auto m = static_cast<Number>(out.size_);
      out.index_->tryEmplace((*this)[static_cast<Number>(n)].id, m);
      // The copy is fresh: its last block is never shared.
      if ((out.size_ & (kBlock - 1)) == 0) out.makeRoom();
      ++out.size_;
      make(*out.blocks_.back(), (*this)[static_cast<Number>(n)],
           static_cast<Number>(n));
      if (numbering != nullptr) now[n] = m;
    }
    return out;
  }
  out.index_ = index_;
  out.size_ = kept;
  const std::vector<Number> going = goners(marks, count - kept);
  if (numbering != nullptr) {
    std::iota(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(kept),
              Number{0});
    for (const Number g : going) {
      if (g < kept) now[g] = kMissing;
    }
  }
  if (kept != count) {
    // With the room asked for: the ids added next fill it, not a copy of
    // the index grown once more.
    out.index_ = std::make_shared<IdIndex>(*index_, room);
    for (const Number g : going) out.index_->erase((*this)[g].id);
  }
  // The kept nodes numbered from `kept` up fill, in order, the gaps below.
  // A block with no gap and no node past `kept` is shared; any other is
  // made anew, each node copied once.
  const std::size_t blocks = (kept + kBlock - 1) >> kBlockBits;
  out.blocks_.reserve(((kept + room + kBlock - 1) >> kBlockBits) + 1);
  out.starts_.reserve(out.blocks_.capacity());
  std::size_t high = kept;
  auto next = going.begin();
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t first = b << kBlockBits;
    const std::size_t end = std::min(first + kBlock, kept);
    while (next != going.end() && *next < first) ++next;
    const bool gap = next != going.end() && *next < end;
    if (whole && blocks_[b]->size() == end - first && !gap) {
      out.append(blocks_[b]);
      continue;
    }
    auto block = std::make_shared<Block>();
    block->reserve(kBlock);
    // The next gap, from the list of those that go: asking the marks at
    // every node of a block with a gap cost as much as a node's sizes.
    std::size_t nextGap = gap ? *next : end;
    for (std::size_t n = first; n < end; ++n) {
      std::size_t from = n;
      if (n == nextGap) {
        ++next;
        nextGap = next != going.end() ? *next : end;
        while (goes(high)) ++high;
        from = high++;
        out.index_->assign((*this)[static_cast<Number>(from)].id,
                           static_cast<Number>(n));
        if (numbering != nullptr) now[from] = static_cast<Number>(n);
      }
      make(*block, (*this)[static_cast<Number>(from)],
           static_cast<Number>(from));
    }
    out.append(std::move(block));
  }
  return out;
}

}  // namespace brevane::kit
