#include "app/tree/vtree_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "app/tree/finished_check.h"

namespace brevane::kit {
namespace {

using check_detail::endsAsRemainder;
using check_detail::fetchNode;
using check_detail::framed;
using check_detail::kFar;
using check_detail::kNear;
using Number = NodeTable::Number;

// order[i]'s number, and in restAt[i] whether order[i] is a remainder's
// id. The builders store nodes in the order they list them, so node i
// usually is order[i]: one comparison of ids settles it (ids are unique,
// so an equal id is that node), and only the others are looked up.
NumberList orderNumbers(const VTree& tree, std::vector<char>& restAt) {
  const NodeTable& nodes = tree.nodes;
  const std::size_t count = tree.order.size();
  NumberList out(count, NodeTable::kMissing);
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

// Whether links can be read for a table of count nodes: framed, and never
// falling. The check trusts no link (each is confirmed), but reading them
// must stay in bounds whatever a changed tree holds.
bool wellFormed(const TreeLinks& links, std::size_t count) {
  return framed(links, count) && std::ranges::is_sorted(links.start);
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

}  // namespace

// By node number, so each id is looked up once or twice however large the
// tree: the scan move checks both of its trees before every move.
std::optional<std::string> brokenInvariant(const VTree& tree) {
  CheckedTree checked;
  return brokenInvariant(tree, checked);
}

std::optional<std::string> brokenInvariant(const VTree& tree,
                                           CheckedTree& checked) {
  check_detail::SeeNothing none;
  if (check_detail::holdsAsFinished(tree, checked, none)) {
    return std::nullopt;
  }
  checked = CheckedTree{};
  return check_detail::brokenInvariantWalked(tree, checked);
}

namespace check_detail {

std::optional<std::string> brokenInvariantWalked(const VTree& tree,
                                                 CheckedTree& checked) {
  const NodeTable& nodes = tree.nodes;
  const std::size_t count = nodes.size();
  if (count == 0 && tree.order.empty()) return std::nullopt;
  if (tree.order.size() != count) return "order and nodes differ in size";
  std::vector<char> listed(count, 0);
  std::vector<char> restAt;
  checked.order = orderNumbers(tree, restAt);
  const NumberList& ordered = checked.order;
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
  CheckedKids& byNumber = checked.kids;
  // Written in place rather than appended: each append was a call.
  std::size_t written = 0;
  if (linked) {
    byNumber.start.assign(count + 1, 0);
    byNumber.at.resize(links.kids.size());
  } else {
    const NodeTable::KidNumbers looked = nodes.kidNumbers();
    byNumber.start.assign(looked.start.begin(), looked.start.end());
    byNumber.at.assign(looked.at.begin(), looked.at.end());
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
  const SharedList<Number>& start = byNumber.start;
  const SharedList<Number>& kids = byNumber.at;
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
    if (const SharedList<int>* known = tree.depth.byNumber(nodes.index().get());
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

}  // namespace check_detail

namespace {

// Whether memo was made of the tree as it stands.
bool stillHolds(const CheckMemo& memo, const VTree& tree) {
  if (!memo.nodes.sameState(tree.nodes) || memo.root != tree.root ||
      !memo.depth.sameState(tree.depth)) {
    return false;
  }
  return memo.order.sameAs(tree.order);
}

}  // namespace

std::shared_ptr<const CheckMemo> rememberedCheck(const VTree& tree) {
  struct MakeNothing : check_detail::SeeNothing {
    void expect(std::size_t) {}
    void made(const CheckMemo&) {}
  } none;
  return check_detail::rememberedCheck(tree, none);
}

namespace check_detail {

std::shared_ptr<const CheckMemo> stillHeld(const VTree& tree) {
  std::shared_ptr<const CheckMemo> last = tree.lastCheck.get();
  if (last != nullptr && stillHolds(*last, tree)) return last;
  return nullptr;
}

std::shared_ptr<const CheckMemo> remember(const VTree& tree,
                                          std::shared_ptr<CheckMemo> memo) {
  memo->nodes = tree.nodes;
  memo->order = tree.order;
  memo->root = tree.root;
  memo->depth = tree.depth;
  tree.lastCheck.set(memo);
  return memo;
}

}  // namespace check_detail
}  // namespace brevane::kit
