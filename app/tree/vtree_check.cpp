#include "app/tree/vtree_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace brevane::kit {
namespace {

using Number = NodeTable::Number;

// Whether id ends as VTree::restRemainder makes remainders' ids end: six
// bytes compared in place, where a call to compare them cost more than
// the rest of a node's check.
bool endsAsRemainder(std::string_view id) {
  constexpr std::string_view kTail = "/rest:";
  if (id.size() < kTail.size()) return false;
  const char* at = id.data() + id.size() - kTail.size();
  std::uint32_t head;
  std::uint32_t want;
  std::memcpy(&head, at, 4);
  std::memcpy(&want, kTail.data(), 4);
  return head == want && at[4] == kTail[4] && at[5] == kTail[5];
}

// order[i]'s number, and in restAt[i] whether order[i] is a remainder's
// id. The builders store nodes in the order they list them, so node i
// usually is order[i]: one comparison of ids settles it (ids are unique,
// so an equal id is that node), and only the others are looked up.
std::vector<Number> orderNumbers(const VTree& tree, std::vector<char>& restAt) {
  const NodeTable& nodes = tree.nodes;
  const std::size_t count = tree.order.size();
  std::vector<Number> out(count, NodeTable::kMissing);
  restAt.resize(count);
  std::vector<std::size_t> unsettled;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 8 < count) {
      __builtin_prefetch(tree.order[i + 8].data());
      if (i + 8 < nodes.size()) {
        __builtin_prefetch(nodes[static_cast<Number>(i + 8)].id.data());
      }
    }
    restAt[i] = endsAsRemainder(tree.order[i]);
    if (i < nodes.size() && nodes[static_cast<Number>(i)].id == tree.order[i]) {
      out[i] = static_cast<Number>(i);
    } else {
      unsettled.push_back(i);
    }
  }
  if (unsettled.empty()) return out;
  std::vector<Number> found(unsettled.size());
  nodes.numbers(
      [&](std::size_t k) -> std::string_view {
        return tree.order[unsettled[k]];
      },
      found);
  for (std::size_t k = 0; k < unsettled.size(); ++k) {
    out[unsettled[k]] = found[k];
  }
  return out;
}

// Whether links have a start per node of a table of count nodes and one
// past, from the kid list's start to its end.
bool framed(const TreeLinks& links, std::size_t count) {
  return links.start.size() == count + 1 && links.start.front() == 0 &&
         links.start.back() == links.kids.size();
}

// Whether links can be read for a table of count nodes: framed, and never
// falling. The check trusts no link (each is confirmed), but reading them
// must stay in bounds whatever a changed tree holds.
bool wellFormed(const TreeLinks& links, std::size_t count) {
  return framed(links, count) && std::ranges::is_sorted(links.start);
}

// How many nodes ahead the check starts loading what it will read behind
// pointers (ids, sizes, kids): the ids of a large tree lie in the heap
// beyond the caches, and loads started a few nodes early overlap instead
// of waiting one after the other.
constexpr Number kFar = 4;
constexpr Number kNear = 2;

// Whether no size is negative or NaN. Nearly every node has one or two
// sizes, held in place: those are read without a loop.
bool nonNegative(const Sizes& a) {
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

// Far ahead: node i's sizes and kid list, and its kids' nodes. Framed
// links suffice: node i's are not yet known not to fall, so the walk stops
// at the list's end.
void fetchNode(const VTree& tree, bool linked, Number i) {
  const VNode& node = tree.nodes[i];
  __builtin_prefetch(node.a.data());
  __builtin_prefetch(node.kids.data());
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

// Near: the texts the kids of node i are compared by.
void fetchKidTexts(const VTree& tree, bool linked, Number i) {
  const VNode& node = tree.nodes[i];
  for (const SharedText& kid : node.kids) __builtin_prefetch(kid.data());
  if (!linked) return;
  for (Number j = tree.links.start[i]; j < tree.links.start[i + 1]; ++j) {
    const Number k = tree.links.kids[j];
    if (k >= tree.nodes.size()) continue;
    const VNode& kid = tree.nodes[k];
    __builtin_prefetch(kid.id.data());
    if (kid.parent) __builtin_prefetch(kid.parent->data());
  }
}

// A tree as finish leaves it, proven sound in one pass over its numbers:
// node i is order[i], each node's kids are its links, every id is
// compared with the copy it must be (two words, no bytes read), and the
// depths finish kept by number stand in for the walk from the root: when
// the root is at depth 0, every other node is listed once, by its parent,
// one level above it, then following parents from any node descends to
// the root, so each is reached exactly once at its depth. Fills checked as
// the full check would; false, with checked left for the full check to
// reset, for any other tree and at any doubt.
bool holdsAsFinished(const VTree& tree, CheckedTree& checked) {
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
  const std::vector<int>* depth = tree.depth.byNumber(nodes.index().get());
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
  Number from = 0;
  const std::size_t linkCount = links.kids.size();
  for (Number i = 0; i < total; ++i) {
    if (i + kFar < total) fetchNode(tree, true, i + kFar);
    const VNode& node = nodes[i];
    const SharedText& id = order[i];
    if (!id.sameAs(node.id)) return false;
    rest[i] = endsAsRemainder(id);
    if (node.a.size() != width || !nonNegative(node.a)) return false;
    if (i != root && !node.parent) return false;
    // A start that falls makes the difference wrap to a count no list has;
    // one past the list's end would read beyond it.
    const Number to = start[i + 1];
    if (to > linkCount || std::size_t{to} - from != node.kids.size()) {
      return false;
    }
    from = to;
    const Number* const end = linked + to;
    // One comparison rules out a negative depth too.
    const auto above = static_cast<unsigned>(depths[i]);
    if (above >= total) return false;
    // The kids walked by pointer, with their depth made once: fewer
    // values live across the loop, which kept several of them in memory.
    const int below = static_cast<int>(above) + 1;
    for (const SharedText* kid = node.kids.data(); at != end; ++at, ++kid) {
      const Number k = *at;
      if (k >= total || parent[k] != NodeTable::kMissing ||
          depths[k] != below) {
        return false;
      }
      const VNode& child = nodes[k];
      if (!child.id.sameAs(*kid) || !child.parent ||
          !child.parent->sameAs(node.id)) {
        return false;
      }
      parent[k] = i;
    }
  }
  return true;
}

}  // namespace

// By node number, so each id is looked up once or twice however large the
// tree: the scan move checks both of its trees before every move.
std::optional<std::string> brokenInvariant(const VTree& tree) {
  CheckedTree checked;
  return brokenInvariant(tree, checked);
}

std::optional<std::string> brokenInvariant(const VTree& tree,
                                           CheckedTree& checked) {
  if (holdsAsFinished(tree, checked)) return std::nullopt;
  checked = CheckedTree{};
  const NodeTable& nodes = tree.nodes;
  const std::size_t count = nodes.size();
  if (count == 0 && tree.order.empty()) return std::nullopt;
  if (tree.order.size() != count) return "order and nodes differ in size";
  std::vector<char> listed(count, 0);
  std::vector<char> restAt;
  checked.order = orderNumbers(tree, restAt);
  const std::vector<Number>& ordered = checked.order;
  checked.rest.assign(count, 0);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const SharedText& id = tree.order[i];
    if (ordered[i] == NodeTable::kMissing) {
      return "in order without a node: " + id;
    }
    if (listed[ordered[i]]++ != 0) return "twice in order: " + id;
    checked.rest[ordered[i]] = restAt[i];
  }
  const std::optional<Number> top = nodes.number(tree.root);
  if (!top) return "no root node: " + tree.root;
  if (nodes[*top].parent) return "the root has a parent";
  const std::size_t width = nodes[*top].a.size();

  // Every kid names a node whose parent is the listing node; every node
  // but the root is listed exactly once.
  // Children by number: kids[start[i] .. start[i + 1]), lined up with each
  // node's kids. A finished tree's links name them already: a node with as
  // many links as kids takes them, each confirmed by the linked node's id,
  // so only the kids of nodes changed since the last finish are looked up
  // (one by one), and a tree never finished is looked up as a whole.
  const TreeLinks& links = tree.links;
  const bool linked = wellFormed(links, count);
  NodeTable::KidNumbers& byNumber = checked.kids;
  // Written in place rather than appended: each append was a call.
  std::size_t written = 0;
  if (linked) {
    byNumber.start.assign(count + 1, 0);
    byNumber.at.resize(links.kids.size());
  } else {
    byNumber = nodes.kidNumbers();
  }
  checked.root = *top;
  std::vector<Number>& parent = checked.parent;
  parent.assign(count, NodeTable::kMissing);
  std::vector<int> listings(count, 0);
  for (Number i = 0; i < count; ++i) {
    if (i + kFar < count) fetchNode(tree, linked, i + kFar);
    if (i + kNear < count) fetchKidTexts(tree, linked, i + kNear);
    const VNode& node = nodes[i];
    if (node.a.size() != width) return "another number of sizes: " + node.id;
    for (double x : node.a) {
      if (!(x >= 0)) return "a negative size: " + node.id;
    }
    if (i != *top && !node.parent) return "no parent: " + node.id;
    const std::size_t kidCount = node.kids.size();
    const bool fits = linked && links.start[i + 1] - links.start[i] == kidCount;
    for (std::size_t j = 0; j < kidCount; ++j) {
      Number k;
      if (linked) {
        k = fits ? links.kids[links.start[i] + j] : NodeTable::kMissing;
        if (k >= count || nodes[k].id != node.kids[j]) {
          k = nodes.number(node.kids[j]).value_or(NodeTable::kMissing);
        }
        // More kids than links only where the links are stale.
        if (written == byNumber.at.size()) {
          byNumber.at.resize(written + kidCount);
        }
        byNumber.at[written++] = k;
      } else {
        k = byNumber.at[byNumber.start[i] + j];
      }
      if (k == NodeTable::kMissing || nodes[k].parent != node.id) {
        return "a kid that names another parent: " + node.kids[j];
      }
      ++listings[k];
      parent[k] = i;
    }
    if (linked) byNumber.start[i + 1] = static_cast<Number>(written);
  }
  if (linked) byNumber.at.resize(written);
  for (Number i = 0; i < count; ++i) {
    if (listings[i] != (i == *top ? 0 : 1)) {
      return "not once in its parent's kids: " + nodes[i].id;
    }
  }

  // Every node reached from the root: with the checks above this rules
  // out parent cycles beside the tree.
  const std::vector<Number>& start = byNumber.start;
  const std::vector<Number>& kids = byNumber.at;
  std::vector<int> depth(count, -1);
  std::vector<Number> pending;
  pending.reserve(count);
  pending.push_back(*top);
  depth[*top] = 0;
  std::size_t reached = 1;
  while (!pending.empty()) {
    const Number at = pending.back();
    pending.pop_back();
    for (Number j = start[at]; j < start[at + 1]; ++j) {
      const Number k = kids[j];
      if (depth[k] >= 0) return "reached twice: " + nodes[k].id;
      depth[k] = depth[at] + 1;
      ++reached;
      pending.push_back(k);
    }
  }
  if (reached != count) return "a node the root misses";
  if (!tree.depth.empty()) {
    if (tree.depth.size() != count) return "depths missing";
    // Depths kept with the table's own index line up by number.
    if (const std::vector<int>* known =
            tree.depth.byNumber(nodes.index().get());
        known != nullptr && known->size() == count) {
      for (Number i = 0; i < count; ++i) {
        if ((*known)[i] != depth[i]) return "a wrong depth: " + nodes[i].id;
      }
      return std::nullopt;
    }
    for (Number i = 0; i < count; ++i) {
      if (tree.depth.find(nodes[i].id) != depth[i]) {
        return "a wrong depth: " + nodes[i].id;
      }
    }
  }
  return std::nullopt;
}

namespace {

// Whether memo was made of the tree as it stands.
bool stillHolds(const CheckMemo& memo, const VTree& tree) {
  return memo.nodes.sameState(tree.nodes) && memo.root == tree.root &&
         memo.depth.sameState(tree.depth) &&
         std::ranges::equal(memo.order, tree.order,
                            [](const SharedText& x, const SharedText& y) {
                              return x.sameAs(y);
                            });
}

}  // namespace

std::shared_ptr<const CheckMemo> rememberedCheck(const VTree& tree) {
  if (std::shared_ptr<const CheckMemo> last = tree.lastCheck.get();
      last != nullptr && stillHolds(*last, tree)) {
    return last;
  }
  auto memo = std::make_shared<CheckMemo>();
  memo->broken = brokenInvariant(tree, memo->checked);
  memo->nodes = tree.nodes;
  memo->order = tree.order;
  memo->root = tree.root;
  memo->depth = tree.depth;
  tree.lastCheck.set(memo);
  return memo;
}

}  // namespace brevane::kit
