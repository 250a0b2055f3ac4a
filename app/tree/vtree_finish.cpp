// finish, folded and renamed: the transforms that bring a displayed tree
// into its shown shape.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <memory>
#include <unordered_set>

#include "app/tree/vtree.h"

namespace brevane::kit {
namespace {

double at(const VNode& node, std::size_t g) {
  return g < node.a.size() ? node.a[g] : 0.0;
}

std::size_t lastFrame(const VTree& tree) {
  const VNode* root = tree.nodes.find(tree.root);
  if (root == nullptr || root->a.empty()) return 0;
  return root->a.size() - 1;
}

std::size_t generations(const VTree& tree) {
  const VNode* root = tree.nodes.find(tree.root);
  return root == nullptr ? 1 : root->a.size();
}

// Which of the tree's own remainder ids a RemainderIDs makes, if any:
// those are compared and made in place.
enum class OwnRemainders { rest, plain, none };

OwnRemainders ownRemainders(const VTree::RemainderIDs& remainderIDs) {
  using Made = std::string (*)(const std::string&);
  const Made* made = remainderIDs.target<Made>();
  if (made == nullptr) return OwnRemainders::none;
  if (*made == &VTree::restRemainder) return OwnRemainders::rest;
  if (*made == &VTree::plainRemainder) return OwnRemainders::plain;
  return OwnRemainders::none;
}

// Whether text is the remainder id of parent, compared in place for the
// tree's own remainder ids (nothing for another): every folder of a
// finished tree is asked, and making each id to compare it was most of
// finishing a finished tree again.
std::optional<bool> isOwnRemainder(OwnRemainders own, std::string_view parent,
                                   std::string_view text) {
  if (own == OwnRemainders::rest) {
    constexpr std::string_view kTail = "/rest:";
    return text.size() == parent.size() + kTail.size() &&
           text.starts_with(parent) && text.ends_with(kTail);
  }
  if (own == OwnRemainders::plain) {
    return text.size() == parent.size() + 1 && text.front() == 'r' &&
           text.ends_with(parent);
  }
  return std::nullopt;
}

// The remainder id of parent, put together straight in the tree's text
// for the tree's own remainder ids: two strings made and freed per folder
// were a good part of finishing a served tree.
SharedText remainderOf(OwnRemainders own,
                       const VTree::RemainderIDs& remainderIDs,
                       const SharedText& parent) {
  if (own == OwnRemainders::rest) return SharedText(parent, "/rest:");
  if (own == OwnRemainders::plain) return SharedText("r", parent);
  return remainderIDs(parent);
}

}  // namespace

std::string VTree::plainRemainder(const std::string& parent) {
  return "r" + parent;
}

std::string VTree::restRemainder(const std::string& parent) {
  return parent + "/rest:";
}

void VTree::finish(const RemainderIDs& remainderIDs,
                   std::optional<int> orderFrame) {
  finish(links, remainderIDs, orderFrame);
}

void VTree::finish(const TreeLinks& guess, const RemainderIDs& remainderIDs,
                   std::optional<int> orderFrame) {
  // guess may be this tree's own links, which the finish replaces.
  Numbered known;
  known.kids = nodes.kidNumbers(guess.start, guess.kids);
  known.order = nodes.numbersAlong(order);
  finish(known, remainderIDs, orderFrame);
}

void VTree::finish(const Numbered& known, const RemainderIDs& remainderIDs,
                   std::optional<int> orderFrame) {
  using Number = NodeTable::Number;
  constexpr Number kNone = std::numeric_limits<Number>::max();
  // The last check no longer holds, and its copies of the nodes would
  // make every node changed below copy its block.
  lastCheck.set(nullptr);
  // Every node's children by number: kidAt[start[n] .. start[n + 1]) lines
  // up with nodes[n].kids, kNone for an id without a node. A remainder
  // added below is the one child past that range.
  const std::size_t count = nodes.size();
  static_assert(kNone == NodeTable::kMissing);
  const std::vector<Number>& start = known.kids.start;
  const std::vector<Number>& kidAt = known.kids.at;
  std::vector<Number> added(count, kNone);

  // 1. Remainders, for the ids present when the step begins. An id of
  // order without a node when the step begins is passed over, even when a
  // remainder below takes it.
  const std::size_t visited = order.size();
  const std::vector<Number>& listed = known.order;
  const OwnRemainders own = ownRemainders(remainderIDs);
  // The steps below read every child's sizes, in nodes far apart in
  // memory: waiting for each in turn cost most of their time. Children
  // some way ahead are fetched early (by their place in kidAt), and their
  // sizes once their nodes are near.
  constexpr std::size_t kAhead = 16;
  auto fetchKids = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < kidAt.size(); ++k) {
      if (kidAt[k] == kNone) continue;
      const VNode& child = nodes[kidAt[k]];
      __builtin_prefetch(&child.a);
      __builtin_prefetch(&child.rest);
    }
  };
  // Sizes of one or two generations lie in the node itself, and come
  // with it.
  const bool sizesApart = lastFrame(*this) >= 2;
  auto fetchSizes = [&](std::size_t from, std::size_t to) {
    if (!sizesApart) return;
    for (std::size_t k = from; k < to && k < kidAt.size(); ++k) {
      if (kidAt[k] != kNone) __builtin_prefetch(nodes[kidAt[k]].a.data());
    }
  };
  std::vector<double> left;
  for (std::size_t i = 0; i < visited; ++i) {
    // This walk goes by order: the children of the nodes ahead in it.
    if (i + kAhead < visited && listed[i + kAhead] < count) {
      const Number m = listed[i + kAhead];
      fetchKids(start[m], start[m + 1]);
    }
    if (i + kAhead / 2 < visited && listed[i + kAhead / 2] < count) {
      const Number m = listed[i + kAhead / 2];
      fetchSizes(start[m], start[m + 1]);
    }
    const std::optional<Number> n =
        listed[i] == kNone ? std::nullopt : std::optional(listed[i]);
    if (!n || *n >= count || added[*n] != kNone) continue;
    const VNode& node = nodes[*n];
    if (node.kids.empty() || node.a.empty()) continue;
    left.assign(node.a.begin(), node.a.end());
    double* const remains = left.data();
    const std::size_t width = left.size();
    for (Number k = start[*n]; k < start[*n + 1]; ++k) {
      if (kidAt[k] == kNone) continue;
      // A child's missing generations count as 0.
      const Sizes& a = nodes[kidAt[k]].a;
      const double* const sizes = a.data();
      const std::size_t common = std::min(a.size(), width);
      for (std::size_t g = 0; g < common; ++g) remains[g] -= sizes[g];
    }
    bool any = false;
    for (double& r : left) {
      if (r < 0) r = 0;
      any = any || r > 0;
    }
    if (!any) continue;
    // A finished folder's remainder is its last child: no lookup then, and
    // for the tree's own remainder ids not even the id made.
    const bool lastLinked = kidAt[start[*n + 1] - 1] != kNone;
    const std::optional<bool> ownLast =
        lastLinked ? isOwnRemainder(own, node.id, node.kids.back())
                   : std::nullopt;
    if (ownLast == true) continue;
    SharedText id = remainderOf(own, remainderIDs, node.id);
    const bool lastKid = !ownLast && lastLinked && node.kids.back() == id;
    if (lastKid) continue;
    // A volume's leftover goes to its system row, when the id is free.
    if (node.role == DiskRole::volume && !nodes.contains(id)) {
      Number system = kNone;
      for (Number k = start[*n]; k < start[*n + 1]; ++k) {
        if (kidAt[k] != kNone && nodes[kidAt[k]].role == DiskRole::system) {
          system = kidAt[k];
          break;
        }
      }
      if (system != kNone) {
        VNode& s = nodes.edit(system);
        if (s.a.size() < left.size()) s.a.resize(left.size());
        for (std::size_t g = 0; g < left.size(); ++g) s.a[g] += left[g];
        continue;
      }
    }
    // Made in place in the table, unless the id is taken: a node built
    // aside and moved in cost as much again.
    const std::optional<Number> fresh = nodes.addNew(id);
    if (!fresh) continue;
    const Number made = *fresh;
    nodes.edit(*n).kids.push_back(id);
    VNode& rest = nodes.edit(made);
    rest.a = left;
    rest.name = "other files";
    rest.rawName = rest.name;
    rest.parent = nodes[*n].id;
    rest.kind = NodeKind::other;
    rest.rest = true;
    order.push_back(std::move(id));
    added[*n] = made;
  }

  // 2. The generation that orders the children.
  const std::size_t frame =
      orderFrame ? static_cast<std::size_t>(std::max(*orderFrame, 0))
                 : lastFrame(*this);

  // 3. Child order: real rows first, then larger first, else as they
  // stood; the links by number follow the same order.
  struct Key {
    bool rest;
    double size;
    std::size_t was;
    Number number;
  };
  std::vector<Key> keys;
  std::vector<SharedText> sorted;
  const std::size_t total = nodes.size();
  links = TreeLinks{};
  links.start.assign(total + 1, 0);
  links.kids.reserve(kidAt.size() + visited);
  for (std::size_t i = 0; i < total; ++i) {
    links.start[i] = static_cast<Number>(links.kids.size());
    if (i >= count) continue;  // a remainder made above: no children
    if (start[i] == start[i + 1] && added[i] == kNone) continue;  // a leaf
    // This walk takes the children in kidAt's order.
    fetchKids(start[i] + kAhead, start[i + 1] + kAhead);
    fetchSizes(start[i] + kAhead / 2, start[i + 1] + kAhead / 2);
    const VNode& node = nodes[i];
    keys.clear();
    for (Number k = start[i]; k < start[i + 1]; ++k)
      keys.push_back({false, 0, k - start[i], kidAt[k]});
    if (added[i] != kNone) keys.push_back({false, 0, keys.size(), added[i]});
    for (Key& key : keys) {
      if (key.number == kNone) continue;
      const VNode& child = nodes[key.number];
      key.rest = child.rest;
      key.size = at(child, frame);
    }
    auto before = [](const Key& x, const Key& y) {
      if (x.rest != y.rest) return !x.rest;
      if (x.size != y.size) return x.size > y.size;
      return x.was < y.was;
    };
    // A finished tree finished again is already in order.
    if (keys.size() >= 2 && node.role != DiskRole::volume &&
        !std::is_sorted(keys.begin(), keys.end(), before)) {
      std::sort(keys.begin(), keys.end(), before);
      // Put in order through one reused list: a new list per folder was
      // an allocation and a free for each.
      sorted.clear();
      VNode& changed = nodes.edit(static_cast<Number>(i));
      for (const Key& k : keys) {
        sorted.push_back(std::move(changed.kids[k.was]));
      }
      changed.kids.assign(std::make_move_iterator(sorted.begin()),
                          std::make_move_iterator(sorted.end()));
    }
    for (const Key& k : keys) {
      if (k.number != kNone) links.kids.push_back(k.number);
    }
  }
  links.start[total] = static_cast<Number>(links.kids.size());

  // 4. Depths.
  walkDepths();
}

void VTree::relink() {
  const std::size_t n = nodes.size();
  links = TreeLinks{};
  links.start.assign(n + 1, 0);
  // Children by number, in kids order; ids without a node are left out.
  const NodeTable::KidNumbers kids = nodes.kidNumbers();
  for (std::size_t i = 0; i < n; ++i) {
    links.start[i] = static_cast<std::uint32_t>(links.kids.size());
    for (NodeTable::Number k : kids.of(static_cast<NodeTable::Number>(i))) {
      if (k != NodeTable::kMissing) links.kids.push_back(k);
    }
  }
  links.start[n] = static_cast<std::uint32_t>(links.kids.size());
  walkDepths();
}

void VTree::walkDepths() {
  const std::size_t n = nodes.size();
  links.depth.assign(n, -1);
  links.root = nodes.number(root);
  if (links.root) {
    // Preorder walk; a node met twice (a broken tree) is not walked again.
    // A node goes on the stack only when it gets its depth, so once at
    // most: room for every node is taken up front, left unfilled (only
    // the part the walk reaches is touched), and a push is a store, not a
    // check for room.
    const auto stack = std::make_unique_for_overwrite<std::uint32_t[]>(n);
    std::size_t top = 0;
    stack[top++] = *links.root;
    links.depth[*links.root] = 0;
    while (top != 0) {
      const std::uint32_t at = stack[--top];
      const int below = links.depth[at] + 1;
      for (std::uint32_t kid : links.childrenOf(at)) {
        if (links.depth[kid] >= 0) continue;
        links.depth[kid] = below;
        stack[top++] = kid;
      }
    }
  }
  depth = DepthMap(nodes.index(), links.depth);
}

VTree VTree::folded(double below) const {
  using Number = NodeTable::Number;
  const double threshold = below / std::max(unit, 1e-9);
  const std::size_t g = lastFrame(*this);
  const std::size_t width = generations(*this);
  const std::size_t count = nodes.size();

  // Walk from the root by number, each child looked up once; mark what
  // folds away and sum it per parent.
  std::vector<char> dropped(count, 0);
  std::vector<char> walked(count, 0);
  struct Fold {
    Number parent;
    std::vector<double> sum;
    std::vector<SharedText> gone;  // the parent's kids that fold
  };
  std::vector<Fold> folds;
  std::vector<Number> pending;
  if (auto top = nodes.number(root)) pending.push_back(*top);
  const NodeTable::KidNumbers kidsOf =
      nodes.kidNumbers(links.start, links.kids);
  while (!pending.empty()) {
    const Number n = pending.back();
    pending.pop_back();
    if (walked[n]) continue;  // a broken tree's second parent
    walked[n] = 1;
    const VNode& node = nodes[n];
    // The kids that stay go on the stack, turned round below so that the
    // first is walked first.
    const std::size_t mark = pending.size();
    Fold fold{n, {}, {}};
    const std::span<const Number> numbers = kidsOf.of(n);
    for (std::size_t j = 0; j < numbers.size(); ++j) {
      const std::optional<Number> k = numbers[j] == NodeTable::kMissing
                                          ? std::nullopt
                                          : std::optional(numbers[j]);
      if (!k || dropped[*k]) continue;
      const SharedText& kid = node.kids[j];
      const VNode& child = nodes[*k];
      if (child.kind == NodeKind::dir && !child.rest && !child.role &&
          at(child, g) < threshold) {
        if (fold.sum.size() < child.a.size()) fold.sum.resize(child.a.size());
        for (std::size_t i = 0; i < child.a.size(); ++i) {
          fold.sum[i] += child.a[i];
        }
        fold.gone.push_back(kid);
        dropSubtree(*k, kidsOf, dropped);
      } else {
        pending.push_back(*k);
      }
    }
    if (!fold.gone.empty()) folds.push_back(std::move(fold));
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark),
                 pending.end());
  }

  // The copy: every node of order that stays, then the new rest rows.
  const std::vector<Number> listed = nodes.numbersAlong(order);
  std::vector<char> inOrder(count, 0);
  std::size_t staying = 0;
  for (Number n : listed) {
    if (n == NodeTable::kMissing || dropped[n] || inOrder[n]) continue;
    inOrder[n] = 1;
    ++staying;
  }
  VTree copy;
  const bool most = 4 * staying >= 3 * count;
  std::vector<Number> numberNow;  // in the copy, by number here
  if (most) {
    // Most nodes stay: copy them with the table's id index, rather than
    // index every id again.
    std::vector<char> gone(count, 0);
    for (std::size_t n = 0; n < count; ++n) gone[n] = inOrder[n] ? 0 : 1;
    copy.nodes = nodes.without(gone, count / 8 + folds.size(), &numberNow);
  } else {
    // Room for the remainders finish may add, so it does not move every
    // node.
    copy.nodes.reserve(count + count / 8 + folds.size());
    for (Number n : listed) {
      if (n != NodeTable::kMissing && inOrder[n]) copy.nodes.insert(nodes[n]);
    }
  }
  copy.root = root;
  copy.unit = unit;
  copy.order.reserve(order.size() + folds.size());
  Numbered known;
  if (most) known.order.reserve(order.size() + folds.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (listed[i] != NodeTable::kMissing && inOrder[listed[i]]) {
      copy.order.push_back(order[i]);
      if (most) known.order.push_back(numberNow[listed[i]]);
    }
  }
  for (Fold& fold : folds) {
    VNode& parent = *copy.nodes.findToEdit(nodes[fold.parent].id);
    const std::unordered_set<std::string_view> drop(fold.gone.begin(),
                                                    fold.gone.end());
    std::erase_if(parent.kids,
                  [&](const SharedText& k) { return drop.contains(k); });
    const SharedText target = restRemainder(parent.id);
    if (VNode* rest = copy.nodes.findToEdit(target)) {
      Sizes sum = std::move(rest->a);
      if (sum.size() < fold.sum.size()) sum.resize(fold.sum.size());
      for (std::size_t i = 0; i < fold.sum.size(); ++i) sum[i] += fold.sum[i];
      rest->a = std::move(sum);
      continue;
    }
    fold.sum.resize(std::max(fold.sum.size(), width));
    VNode rest(target, "smaller items", parent.id, std::move(fold.sum));
    rest.kind = NodeKind::rest;
    rest.rest = true;
    parent.kids.push_back(target);
    copy.order.push_back(target);
    if (most) known.order.push_back(static_cast<Number>(copy.nodes.size()));
    copy.nodes.insert(std::move(rest));
  }
  if (!most) {
    copy.finish(restRemainder);
    return copy;
  }
  // The copy's kids by number follow from this tree's through the new
  // numbers; only the folded parents' kids, and kids that had no node
  // here, are looked up.
  const std::size_t size = copy.nodes.size();
  std::vector<Number> numberWas(size, NodeTable::kMissing);
  for (std::size_t n = 0; n < count; ++n) {
    if (numberNow[n] != NodeTable::kMissing) {
      numberWas[numberNow[n]] = static_cast<Number>(n);
    }
  }
  for (const Fold& fold : folds) {
    if (numberNow[fold.parent] != NodeTable::kMissing) {
      numberWas[numberNow[fold.parent]] = NodeTable::kMissing;
    }
  }
  NodeTable::KidNumbers& copyKids = known.kids;
  copyKids.start.assign(size + 1, 0);
  for (std::size_t m = 0; m < size; ++m) {
    copyKids.start[m + 1] =
        copyKids.start[m] + static_cast<Number>(copy.nodes[m].kids.size());
  }
  copyKids.at.resize(copyKids.start.back());
  for (std::size_t m = 0; m < size; ++m) {
    const std::vector<SharedText>& ids = copy.nodes[m].kids;
    Number* row = copyKids.at.data() + copyKids.start[m];
    const Number was = numberWas[m];
    const std::span<const Number> before =
        was == NodeTable::kMissing ? std::span<const Number>() : kidsOf.of(was);
    for (std::size_t j = 0; j < ids.size(); ++j) {
      const Number k = j < before.size() ? before[j] : NodeTable::kMissing;
      row[j] = k != NodeTable::kMissing ? numberNow[k] : NodeTable::kMissing;
      // A kid left out (only in a broken tree) or new: by its id.
      if (row[j] == NodeTable::kMissing) {
        row[j] = copy.nodes.number(ids[j]).value_or(NodeTable::kMissing);
      }
    }
  }
  copy.finish(known, restRemainder, std::nullopt);
  return copy;
}

void VTree::dropSubtree(NodeTable::Number top,
                        const NodeTable::KidNumbers& kids,
                        std::vector<char>& dropped) {
  std::vector<NodeTable::Number> pending{top};
  while (!pending.empty()) {
    const NodeTable::Number n = pending.back();
    pending.pop_back();
    if (dropped[n]) continue;
    dropped[n] = 1;
    for (NodeTable::Number k : kids.of(n)) {
      if (k != NodeTable::kMissing) pending.push_back(k);
    }
  }
}

VTree VTree::renamed(const std::string& newRoot) const {
  if (newRoot == root) return *this;
  const std::string& old = root;
  const SharedText top = newRoot;
  auto rename = [&](const SharedText& x) -> SharedText {
    if (x == old) return top;
    if (x.size() > old.size() && x.starts_with(old) && x[old.size()] == '/') {
      return SharedText(newRoot + std::string(x.substr(old.size())));
    }
    return x;
  };
  VTree copy;
  copy.unit = unit;
  copy.root = newRoot;
  copy.nodes.reserve(nodes.size());
  for (const SharedText& id : order) {
    const VNode* node = nodes.find(id);
    if (node == nullptr) continue;
    VNode moved = *node;
    moved.id = rename(moved.id);
    if (moved.parent) moved.parent = rename(*moved.parent);
    for (SharedText& kid : moved.kids) kid = rename(kid);
    copy.order.push_back(moved.id);
    copy.nodes.insert(std::move(moved));
  }
  copy.relink();
  return copy;
}

}  // namespace brevane::kit
