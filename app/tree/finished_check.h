// The check of a tree as finish leaves it, in one pass over its numbers,
// with a hook for what a caller makes of every node next: the scan move
// hashes each node's identity and name right after the check, and making
// them while the check holds the node spared a second walk of the tree.
// A template in a header so that the hook costs no call per node.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>

#include "app/tree/vtree.h"
#include "app/tree/vtree_check.h"

namespace brevane::kit::check_detail {

using Number = NodeTable::Number;

// Whether id ends as VTree::restRemainder makes remainders' ids end: six
// bytes compared in place, where a call to compare them cost more than
// the rest of a node's check.
inline bool endsAsRemainder(std::string_view id) {
  constexpr std::string_view kTail = "/rest:";
  if (id.size() < kTail.size()) return false;
  const char* at = id.data() + id.size() - kTail.size();
  std::uint32_t head;
  std::uint32_t want;
  std::memcpy(&head, at, 4);
  std::memcpy(&want, kTail.data(), 4);
  return head == want && at[4] == kTail[4] && at[5] == kTail[5];
}

// Whether links have a start per node of a table of count nodes and one
// past, from the kid list's start to its end.
inline bool framed(const TreeLinks& links, std::size_t count) {
  return links.start.size() == count + 1 && links.start.front() == 0 &&
         links.start.back() == links.kids.size();
}

// How many nodes ahead the check starts loading what it will read behind
// pointers (ids, sizes, kids): the ids of a large tree lie in the heap
// beyond the caches, and loads started a few nodes early overlap instead
// of waiting one after the other.
constexpr Number kFar = 4;
constexpr Number kNear = 2;

// Whether no size is negative or NaN. Nearly every node has one or two
// sizes, held in place: those are read without a loop.
inline bool nonNegative(const Sizes& a) {
  const double* x = a.data();
  switch (a.size()) {
    case 0:
      return true;
    case 1:
      return x[0] >= 0;
    case 2:
      return x[0] >= 0 && x[1] >= 0;
    default:
      return std::ranges::all_of(a, [](double v) { return v >= 0; });
  }
}

// Far ahead: node's sizes and kid list.
inline void fetchOwn(const VNode& node) {
  __builtin_prefetch(node.a.data());
  __builtin_prefetch(node.kids.data());
}

// Far ahead: node i's own (fetchOwn), and its kids' nodes. Framed
// links suffice: node i's are not yet known not to fall, so the walk stops
// at the list's end.
inline void fetchNode(const VTree& tree, bool linked, Number i) {
  fetchOwn(tree.nodes[i]);
  if (!linked) return;
  const std::size_t end =
      std::min<std::size_t>(tree.links.start[i + 1], tree.links.kids.size());
  for (std::size_t j = tree.links.start[i]; j < end; ++j) {
    const Number k = tree.links.kids[j];
    if (k >= tree.nodes.size()) continue;
    const VNode& kid = tree.nodes[k];
    __builtin_prefetch(&kid.id);
    __builtin_prefetch(&kid.parent);
  }
}

// A hook that sees nothing.
struct SeeNothing {
  void see(Number, const VNode&, bool) {}
};

// A tree as finish leaves it, proven sound in one pass over its numbers:
// node i is order[i], parents first, each node's kids are its links,
// every id is compared with the copy it must be (two words, no bytes
// read), and the depths finish kept by number stand in for the walk from
// the root: when the root is at depth 0, every other node is listed once,
// by its parent, one level above it, then following parents from any node
// descends to the root, so each is reached exactly once at its depth.
// Fills checked as the full check would; false, with checked left for the
// full check to reset, for any other tree and at any doubt. hook.see(n,
// node, remainder) is called for every node but the root, in order, once
// the node's own fields are confirmed; what it made counts only when the
// walk holds.
// Out of line: inlined into the full check, its loop lost registers to
// the code around it.
template <class Hook>
[[gnu::noinline]] bool holdsAsFinished(const VTree& tree, CheckedTree& checked,
                                       Hook& hook) {
  const NodeTable& nodes = tree.nodes;
  const std::size_t count = nodes.size();
  const TreeLinks& links = tree.links;
  // Framed links are enough here: the walk below finds where each node's
  // links end from where the last node's ended, and refuses a start that
  // falls or lies past the list's end before it reads a link.
  if (count == 0 || tree.order.size() != count || !framed(links, count) ||
      links.kids.size() != count - 1 || tree.depth.size() != count) {
    return false;
  }
  const SharedList<int>* depth = tree.depth.byNumber(nodes.index().get());
  if (depth == nullptr || depth->size() != count) return false;
  const std::optional<Number> top = nodes.number(tree.root);
  if (!top || nodes[*top].parent || (*depth)[*top] != 0) return false;
  const std::size_t width = nodes[*top].a.size();
  checked.root = *top;
  checked.order.resize(count);
  std::iota(checked.order.begin(), checked.order.end(), Number{0});
  checked.rest.resize(count);
  checked.parent.assign(count, NodeTable::kMissing);
  // The kids by number are the links, as the loop below confirms.
  checked.kids.start = links.start;
  checked.kids.at = links.kids;
  // The arrays the loop reads and writes, held here: a store of a flag
  // (a char) may alias anything, and the compiler would otherwise load
  // every vector's pointers again after each.
  Number* const parent = checked.parent.data();
  char* const rest = checked.rest.data();
  const Number* const start = links.start.data();
  const Number* const linked = links.kids.data();
  const int* const depths = depth->data();
  const SharedText* const order = tree.order.data();
  const auto total = static_cast<Number>(count);
  const Number root = *top;
  // Node i's links begin where node i - 1's end (the walk confirmed
  // those), so only where they end is read.
  const Number* at = linked;
  // Whether the nodes' sizes lie apart from them, to be fetched ahead
  // with their kid lists: every node has as many sizes, so the root's
  // tell. Most trees hold one or two in the node, and asking each node
  // where its sizes lie cost more than the rest of the fetch.
  const bool sizesApart = [&] {
    const VNode& node = nodes[root];
    const auto sizes = reinterpret_cast<std::uintptr_t>(node.a.data());
    return sizes - reinterpret_cast<std::uintptr_t>(&node) >= sizeof(VNode);
  }();
  // The nodes from i on, found once: for the fetch ahead, then for their
  // turn. Finding a node in its block cost as much as a kid's check.
  std::array<const VNode*, kFar> ahead{};
  for (Number j = 0; j < std::min(total, kFar); ++j) ahead[j] = &nodes[j];
  for (Number i = 0; i < total; ++i) {
    const VNode& node = *ahead[i % kFar];
    if (i + kFar < total) {
      const VNode& far = nodes[i + kFar];
      if (sizesApart) __builtin_prefetch(far.a.data());
      __builtin_prefetch(far.kids.data());
      ahead[i % kFar] = &far;
    }
    const SharedText& id = order[i];
    if (!id.sameAs(node.id)) return false;
    const bool remainder = endsAsRemainder(id);
    rest[i] = remainder;
    if (node.a.size() != width || !nonNegative(node.a)) return false;
    if (i != root) {
      // Parents come first in a finished order, so the node's parent was
      // walked and named it among its kids; its id is order[up], which was
      // confirmed to be that node's. A missing parent compares unlike any
      // id: its tag is no text's.
      const Number up = parent[i];
      if (up == NodeTable::kMissing || !node.parent->sameAs(order[up])) {
        return false;
      }
      hook.see(i, node, remainder);
    }
    // A start that falls makes the difference wrap to a count no list has;
    // one past the list's end (total - 1 links) would read beyond it.
    const Number to = start[i + 1];
    if (to >= total) return false;
    const Number* const end = linked + to;
    if (static_cast<std::size_t>(end - at) != node.kids.size()) return false;
    // One comparison rules out a negative depth too.
    const auto above = static_cast<unsigned>(depths[i]);
    if (above >= total) return false;
    // The kids walked by pointer, with their depth made once: fewer
    // values live across the loop, which kept several of them in memory.
    // A kid's id is compared with order, which its own turn compares with
    // its node, and its parent is compared on that turn: the kids' nodes,
    // scattered over the table, are not read here.
    // Whether a kid was listed before is not asked: the links number one
    // fewer than the nodes, the root is never a kid (its depth is 0), and
    // every other node's turn finds it listed; so when every turn holds,
    // each link names a node of its own, and no node is listed twice.
    const int below = static_cast<int>(above) + 1;
    for (const SharedText* kid = node.kids.data(); at != end; ++at, ++kid) {
      const Number k = *at;
      if (k >= total || depths[k] != below || !order[k].sameAs(*kid)) {
        return false;
      }
      parent[k] = i;
    }
  }
  return true;
}

// The memo of a tree as it stands, checked and remembered by the tree,
// unless the tree remembers one already. When the tree is checked as
// finish leaves it, hook.expect(count) is called before the walk (a tree
// of count nodes), hook.see as holdsAsFinished says, and hook.made(memo)
// when the walk holds.
template <class Hook>
std::shared_ptr<const CheckMemo> rememberedCheck(const VTree& tree,
                                                 Hook& hook) {
  if (std::shared_ptr<const CheckMemo> last = stillHeld(tree)) return last;
  auto memo = std::make_shared<CheckMemo>();
  hook.expect(tree.nodes.size());
  if (holdsAsFinished(tree, memo->checked, hook)) {
    hook.made(*memo);
  } else {
    memo->checked = CheckedTree{};
    memo->broken = brokenInvariantWalked(tree, memo->checked);
  }
  return remember(tree, std::move(memo));
}

}  // namespace brevane::kit::check_detail
