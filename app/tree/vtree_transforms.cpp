// grafting, filling, shallow and measuring: the transforms that change a
// shown tree by part of another one. Each works on a copy and ends with
// finish (shallow excepted), so remainders, child order and depths are
// right again. Every lookup by id is checked: a tree that breaks the
// invariants gives a tree that still holds them, never a crash.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "app/tree/vtree.h"

namespace brevane::kit {
namespace {

using Number = NodeTable::Number;

bool sameFrames(const VTree& x, const VTree& y) {
  return x.frames() == y.frames();
}

// Node at's kids by number, one after the other: each tried first at the
// number the tree's last links give it (checked by id, so stale links
// cost only lookups), then looked up.
class KidNumbering {
 public:
  KidNumbering(const VTree& tree, Number at) : nodes_(tree.nodes) {
    const TreeLinks& l = tree.links;
    if (at + 1 < l.start.size() && l.start[at] <= l.start[at + 1] &&
        l.start[at + 1] <= l.kids.size()) {
      guess_ = l.childrenOf(at);
    }
  }
  std::optional<Number> operator()(const SharedText& kid) {
    if (next_ < guess_.size() && nodes_.holds(guess_[next_], kid)) {
      return guess_[next_++];
    }
    return nodes_.number(kid);
  }

 private:
  const NodeTable& nodes_;
  std::span<const Number> guess_;
  std::size_t next_ = 0;
};

// Links to guess a transformed tree's kids by: those of the trees its
// nodes came from, renumbered. now[i] takes node numbers of links[i]'s
// tree to the new tree's (kMissing for a node not there); a node taken
// from two trees gets its kids from the later one. Links that do not fit
// their tree give no guess.
TreeLinks renumbered(
    std::size_t size, std::span<const TreeLinks* const> links,
    std::span<const std::vector<NodeTable::Number>* const> now) {
  struct Source {
    std::uint32_t tree;
    Number number;
  };
  std::vector<Source> from(size, {0, NodeTable::kMissing});
  for (std::uint32_t t = 0; t < now.size(); ++t) {
    for (std::size_t n = 0; n < now[t]->size(); ++n) {
      const Number m = (*now[t])[n];
      if (m < size) from[m] = {t, static_cast<Number>(n)};
    }
  }
  TreeLinks out;
  out.start.reserve(size + 1);
  for (std::size_t m = 0; m < size; ++m) {
    out.start.push_back(static_cast<Number>(out.kids.size()));
    const auto [t, n] = from[m];
    if (n == NodeTable::kMissing) continue;
    const TreeLinks& l = *links[t];
    if (n + 1 >= l.start.size() || l.start[n] > l.start[n + 1] ||
        l.start[n + 1] > l.kids.size()) {
      continue;
    }
    for (Number k : l.childrenOf(n)) {
      if (k < now[t]->size() && (*now[t])[k] != NodeTable::kMissing) {
        out.kids.push_back((*now[t])[k]);
      }
    }
  }
  out.start.push_back(static_cast<Number>(out.kids.size()));
  return out;
}

// A tree whose nodes below node number top are each reached exactly once
// through kids, every kid naming a node: those nodes in the order a walk
// through kids meets them (parents first), and every node's kids by
// number, as NodeTable::kidNumbers gives them.
struct CleanWalk {
  std::vector<NodeTable::Number> below;
  NodeTable::KidNumbers kids;
};

// The walk of tree from top, or nothing when tree is not one clean tree.
std::optional<CleanWalk> cleanWalk(const VTree& tree, NodeTable::Number top) {
  const std::size_t count = tree.nodes.size();
  CleanWalk out;
  // The tree's links guess nearly every kid: no id is hashed for them.
  out.kids = tree.nodes.kidNumbers(tree.links.start, tree.links.kids);
  // One kid entry per node but top, else some node is missed or met twice.
  if (out.kids.at.size() + 1 != count) return std::nullopt;
  out.below.reserve(count);
  std::vector<char> seen(count, 0);
  seen[top] = 1;
  struct Item {
    Number at;
    Number next;  // in out.kids.at
  };
  std::vector<Item> stack{{top, out.kids.start[top]}};
  while (!stack.empty()) {
    Item& item = stack.back();
    if (item.next == out.kids.start[item.at + 1]) {
      stack.pop_back();
      continue;
    }
    const Number k = out.kids.at[item.next++];
    if (k == NodeTable::kMissing || seen[k]) return std::nullopt;
    seen[k] = 1;
    out.below.push_back(k);
    stack.push_back({k, out.kids.start[k]});  // item is not used after this
  }
  if (out.below.size() + 1 != count) return std::nullopt;
  return out;
}

}  // namespace

std::vector<NodeTable::Number> VTree::descendants(
    std::optional<NodeTable::Number> top) const {
  // By number: each id is looked up once, and no id is copied.
  std::vector<Number> below;
  if (!top) return below;
  std::vector<char> seen(nodes.size(), 0);
  seen[*top] = 1;
  std::vector<Number> pending{*top};
  while (!pending.empty()) {
    const Number at = pending.back();
    pending.pop_back();
    KidNumbering numberOf(*this, at);
    for (const SharedText& kid : nodes[at].kids) {
      const std::optional<Number> k = numberOf(kid);
      if (!k || seen[*k]) continue;
      seen[*k] = 1;
      below.push_back(*k);
      pending.push_back(*k);
    }
  }
  return below;
}

void VTree::removeSubtree(const std::string& id, bool keepRoot) {
  const std::optional<Number> top = nodes.number(id);
  std::vector<Number> drop = descendants(top);
  if (top && !keepRoot) drop.push_back(*top);
  if (drop.empty() && (keepRoot || top)) return;
  std::vector<char> gone(nodes.size(), 0);
  for (Number n : drop) gone[n] = 1;
  const std::vector<Number> listed = nodes.numbers(order);
  std::size_t kept = 0;
  // Taken once, when an id first moves: each write through the list asks
  // whether it is shared, and a list shared with a copy is copied then.
  SharedText* moving = nullptr;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Number n = listed[i];
    const bool goes = n != NodeTable::kMissing
                          ? gone[n] != 0
                          : !keepRoot && std::as_const(order)[i] == id;
    if (!goes) {
      if (kept != i) {
        if (moving == nullptr) moving = order.data();
        moving[kept] = std::move(moving[i]);
      }
      ++kept;
    }
  }
  order.resize(kept);
  // Highest number first: the table fills a gap with its last node, which
  // is then never one still to go.
  std::sort(drop.begin(), drop.end(), std::greater<>());
  for (Number n : drop) nodes.erase(nodes[n].id);
}

void VTree::copyBelow(const VTree& from, const std::string& id) {
  struct Item {
    const VNode* source;
    std::size_t next = 0;
  };
  const VNode* top = from.nodes.find(id);
  if (top == nullptr || !nodes.contains(id)) return;
  std::vector<Item> stack{{top}};
  while (!stack.empty()) {
    Item& item = stack.back();
    if (item.next == item.source->kids.size()) {
      stack.pop_back();
      continue;
    }
    const SharedText& c = item.source->kids[item.next++];
    const VNode* child = from.nodes.find(c);
    // A node this tree already holds stays where it is: storing it a
    // second time would give it two parents.
    if (child == nullptr || nodes.contains(c)) continue;
    VNode copy = withoutKids(*child);
    order.push_back(c);
    nodes.findToEdit(item.source->id)->kids.push_back(c);
    nodes.insert(std::move(copy));
    stack.push_back({child});  // item is not used after this
  }
}

void VTree::moveBelow(VTree& from, const std::string& id,
                      std::vector<NodeTable::Number>* numbering) {
  // copyBelow's walk, taking the nodes out of from: a node is reached
  // through its parent, and one already moved is here, so it is never
  // looked at again. A moved node keeps its kids, but for those not moved
  // with it, so that no kid id is copied into a list anew.
  struct Item {
    KidNumbering numberOf;  // in from
    Number here;            // the node whose kids are walked, in this tree
    std::size_t next = 0;
    // Places in its kids of those not moved.
    std::vector<std::size_t> left;
  };
  const std::optional<Number> top = from.nodes.number(id);
  const std::optional<Number> at = nodes.number(id);
  if (numbering != nullptr) {
    numbering->assign(from.nodes.size(), NodeTable::kMissing);
  }
  if (!top || !at) return;
  if (numbering != nullptr) (*numbering)[*top] = *at;
  // The top stays in both trees: here it gains the kids that move.
  const KidList topKids = from.nodes[*top].kids;
  std::vector<Item> stack;
  stack.push_back({KidNumbering(from, *top), *at});
  while (!stack.empty()) {
    Item& item = stack.back();
    const KidList& kids = item.here == *at ? topKids : nodes[item.here].kids;
    if (item.next == kids.size()) {
      if (item.here != *at && !item.left.empty()) {
        KidList& kept = nodes.edit(item.here).kids;
        for (auto j = item.left.rbegin(); j != item.left.rend(); ++j) {
          kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*j));
        }
      }
      stack.pop_back();
      continue;
    }
    const std::size_t j = item.next++;
    const std::optional<Number> k = item.numberOf(kids[j]);
    if (!k || nodes.contains(kids[j])) {
      item.left.push_back(j);
      continue;
    }
    order.push_back(kids[j]);
    const SharedText& c = order.back();
    if (item.here == *at) nodes.edit(*at).kids.push_back(c);
    // Moved straight from its slot: a node is large, and each move of it
    // counts over thousands of nodes.
    const Number n = *nodes.insertNew(std::move(from.nodes.edit(*k)));
    if (numbering != nullptr) (*numbering)[*k] = n;
    // item is not used after this
    stack.push_back({KidNumbering(from, *k), n});
  }
}

VTree VTree::grafting(VTree sub) const {
  const VNode* subRoot = sub.nodes.find(sub.root);
  const std::optional<Number> at = nodes.number(sub.root);
  if (subRoot != nullptr && at && sameFrames(*this, sub)) {
    // This tree without what lies below sub's root: the kept nodes are
    // copied with the id index, so only the dropped ones are hashed.
    std::vector<char> gone(nodes.size(), 0);
    const std::vector<Number> below = descendants(at);
    for (Number n : below) gone[n] = 1;
    if (nodes.size() - below.size() < sub.nodes.size()) {
      if (std::optional<VTree> out = graftedAround(sub, *at, gone)) {
        return std::move(*out);
      }
    }
    VTree out;
    out.root = root;
    out.unit = unit;
    std::vector<Number> keptNow;
    out.nodes = nodes.without(
        gone, sub.nodes.size() + (nodes.size() + sub.nodes.size()) / 8,
        &keptNow);
    const NumberList listed = nodes.numbersAlong(order);
    out.order.reserve(out.nodes.size() + sub.order.size());
    // The numbers of out.order's ids, which finish would look up again.
    Numbered known;
    known.order.reserve(out.order.capacity());
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (listed[i] == NodeTable::kMissing || !gone[listed[i]]) {
        out.order.push_back(order[i]);
        known.order.push_back(listed[i] == NodeTable::kMissing
                                  ? NodeTable::kMissing
                                  : keptNow[listed[i]]);
      }
    }
    VNode& top = *out.nodes.findToEdit(sub.root);
    top.kids.clear();
    top.a = subRoot->a;
    std::vector<Number> movedNow;
    const std::size_t before = out.nodes.size();
    out.moveBelow(sub, sub.root, &movedNow);
    // An id without a node here may have come with sub.
    for (std::size_t i = 0; i < known.order.size(); ++i) {
      if (known.order[i] == NodeTable::kMissing) {
        known.order[i] =
            out.nodes.number(out.order[i]).value_or(NodeTable::kMissing);
      }
    }
    // moveBelow adds each node to the table as it lists it in order.
    for (std::size_t n = before; n < out.nodes.size(); ++n) {
      known.order.push_back(static_cast<Number>(n));
    }
    // Both trees' links, renumbered, guess the kids of nearly every node.
    const TreeLinks* sources[] = {&links, &sub.links};
    const std::vector<Number>* now[] = {&keptNow, &movedNow};
    const TreeLinks guess = renumbered(out.nodes.size(), sources, now);
    known.kids = out.nodes.kidNumbers(guess.start, guess.kids);
    out.finish(known, restRemainder, std::nullopt);
    return out;
  }
  if (nodes.contains(root) && sub.nodes.contains(root) &&
      sameFrames(*this, sub)) {
    VTree out = std::move(sub);
    out.removeSubtree(root, true);
    out.nodes.findToEdit(root)->kids.clear();
    out.copyBelow(*this, root);
    out.finish(restRemainder);
    return out;
  }
  return sub;
}

std::optional<VTree> VTree::graftedAround(VTree& sub, NodeTable::Number at,
                                          std::span<const char> gone) const {
  const std::optional<Number> subTop = sub.nodes.number(sub.root);
  if (!subTop) return std::nullopt;
  std::optional<CleanWalk> walk = cleanWalk(sub, *subTop);
  if (!walk) return std::nullopt;
  // A kept node that sub holds too would stand in the table twice.
  std::vector<Number> keep;
  for (Number n = 0; n < nodes.size(); ++n) {
    if (gone[n] != 0 || n == at) continue;
    if (sub.nodes.contains(nodes[n].id)) return std::nullopt;
    keep.push_back(n);
  }

  // sub's ids, by node number, to list in out.order without copying them.
  std::vector<SharedText> subIds(sub.nodes.size());
  {
    const NumberList listed = sub.nodes.numbersAlong(sub.order);
    SharedText* const ids = sub.order.data();
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (listed[i] != NodeTable::kMissing) {
        subIds[listed[i]] = std::move(ids[i]);
      }
    }
  }
  // sub's depths share its table's index: keeping them would make the
  // first node added below copy the whole index.
  sub.depth = DepthMap();
  VTree out;
  out.root = root;
  out.unit = unit;
  out.nodes = std::move(sub.nodes);
  // The folder keeps this tree's fields but takes sub's sizes and kids.
  {
    VNode& folder = out.nodes.edit(*subTop);
    VNode top = withoutKids(nodes[at]);
    top.kids = std::move(folder.kids);
    top.a = std::move(folder.a);
    folder = std::move(top);
  }
  // Room for the kept nodes and a remainder row for each (finish may add
  // them) but no more: sub's table usually has it, and growing it would
  // move every node.
  out.nodes.reserve(out.nodes.size() + 2 * (keep.size() + 1));
  std::vector<Number> keptNow(nodes.size(), NodeTable::kMissing);
  keptNow[at] = *subTop;
  for (Number n : keep) keptNow[n] = *out.nodes.insertNew(nodes[n]);

  // Order as the other way of grafting lists it: this tree's kept ids, then
  // sub's nodes as a walk from its root meets them.
  const NumberList listed = nodes.numbersAlong(order);
  Numbered known;
  out.order.reserve(order.size() + walk->below.size());
  known.order.reserve(order.size() + walk->below.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Number n = listed[i];
    if (n != NodeTable::kMissing && gone[n] != 0) continue;
    out.order.push_back(order[i]);
    // An id without a node here may have come with sub.
    known.order.push_back(
        n != NodeTable::kMissing
            ? keptNow[n]
            : out.nodes.number(order[i]).value_or(NodeTable::kMissing));
  }
  for (Number n : walk->below) {
    if (subIds[n].empty()) {
      out.order.push_back(out.nodes[n].id);
    } else {
      out.order.push_back(std::move(subIds[n]));
    }
  }
  // sub's nodes are listed at their own numbers: copied in one go.
  known.order.insert(known.order.end(), walk->below.begin(), walk->below.end());
  // sub's nodes kept their numbers and their kids; the kept nodes' kids
  // are looked up.
  known.kids = std::move(walk->kids);
  for (Number n : keep) {
    const Number m = keptNow[n];
    for (const SharedText& kid : out.nodes[m].kids) {
      known.kids.at.push_back(
          out.nodes.number(kid).value_or(NodeTable::kMissing));
    }
    known.kids.start.push_back(static_cast<Number>(known.kids.at.size()));
  }
  out.finish(known, restRemainder, std::nullopt);
  return out;
}

VTree VTree::filling(const std::string& id, const VTree& other,
                     const std::unordered_set<std::string>& keys) const {
  const VNode* folder = nodes.find(id);
  const VNode* detailed = other.nodes.find(id);
  if (folder == nullptr || other.root != id || detailed == nullptr ||
      !sameFrames(*this, other)) {
    return *this;
  }
  const std::size_t last = frames() - 1;
  auto lastSize = [last](const VNode& n) {
    return last < n.a.size() ? n.a[last] : 0.0;
  };
  const VNode* target = nullptr;
  std::unordered_set<std::string> existing;
  for (const SharedText& kid : folder->kids) {
    const VNode* child = nodes.find(kid);
    if (child == nullptr) continue;
    existing.insert(child->matchKey());
    if (child->kind == NodeKind::rest &&
        (target == nullptr || lastSize(*child) > lastSize(*target))) {
      target = child;
    }
  }
  if (target == nullptr) return *this;

  VTree out = *this;
  const SharedText rest = target->id;
  const SharedText folderID = folder->id;
  for (const SharedText& k : detailed->kids) {
    const VNode* child = other.nodes.find(k);
    if (child == nullptr || child->rest || out.nodes.contains(k)) continue;
    const std::string key = child->matchKey();
    if (!keys.contains(key) || existing.contains(key)) continue;
    VNode copy = withoutKids(*child);
    copy.parent = folderID;
    out.order.push_back(k);
    out.nodes.findToEdit(id)->kids.push_back(k);
    out.nodes.insert(std::move(copy));
    out.copyBelow(other, k);
    VNode& row = *out.nodes.findToEdit(rest);
    for (std::size_t g = 0; g < row.a.size() && g < child->a.size(); ++g) {
      row.a[g] = std::max(row.a[g] - child->a[g], 0.0);
    }
  }
  out.finish(restRemainder);
  return out;
}

std::optional<VTree> VTree::shallow(const std::string& id) const {
  const VNode* folder = nodes.find(id);
  if (folder == nullptr) return std::nullopt;
  VTree out;
  out.root = id;
  out.unit = unit;
  VNode top = *folder;
  top.parent.reset();
  top.kids.clear();
  out.order.push_back(folder->id);
  for (const SharedText& kid : folder->kids) {
    const VNode* child = nodes.find(kid);
    if (kid.ends_with("/rest:") || child == nullptr || kid == id ||
        out.nodes.contains(kid)) {
      continue;
    }
    VNode copy = withoutKids(*child);
    top.kids.push_back(kid);
    out.order.push_back(kid);
    out.nodes.insert(std::move(copy));
  }
  out.nodes.insert(std::move(top));
  return out;
}

VTree VTree::measuring(const std::string& id, const VTree& sub,
                       std::optional<double> at) const {
  const VNode* placeholder = nodes.find(id);
  const VNode* measured = sub.nodes.find(sub.root);
  if (placeholder == nullptr || !placeholder->parent ||
      !nodes.contains(*placeholder->parent) || measured == nullptr ||
      nodes.contains(sub.root) || !sameFrames(*this, sub)) {
    return *this;
  }
  const Sizes old = placeholder->a;
  const SharedText p = *placeholder->parent;

  VTree out = *this;
  out.removeSubtree(id, false);
  VNode fresh = *measured;
  fresh.parent = p;
  fresh.kids.clear();
  fresh.facts.edit().measuredAt = at;
  const Sizes now = fresh.a;
  out.order.push_back(measured->id);
  out.nodes.insert(std::move(fresh));
  for (SharedText& kid : out.nodes.findToEdit(p)->kids) {
    if (kid == id) kid = measured->id;
  }
  out.copyBelow(sub, sub.root);

  // Every ancestor changes by what the measurement changed. A reply can
  // hold a folder smaller than its child; its size stops at 0 rather than
  // going negative. The walk stops at a node met twice, so a parent cycle
  // cannot hold it.
  std::unordered_set<std::string_view> seen;
  for (VNode* up = out.nodes.findToEdit(p);
       up != nullptr && seen.insert(up->id).second;
       up = up->parent ? out.nodes.findToEdit(*up->parent) : nullptr) {
    for (std::size_t g = 0; g < up->a.size(); ++g) {
      const double was = g < old.size() ? old[g] : 0.0;
      const double is = g < now.size() ? now[g] : 0.0;
      up->a[g] = std::max(up->a[g] + is - was, 0.0);
    }
  }
  out.finish(restRemainder);
  return out;
}

}  // namespace brevane::kit
