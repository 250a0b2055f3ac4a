// finish, folded and renamed: the transforms that bring a displayed tree
// into its shown shape.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <ranges>
#include <span>
#include <type_traits>
#include <unordered_set>

#include "app/tree/finish_folders.h"
#include "app/tree/kid_order.h"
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

// What a finish by the tree's own remainder ids left, when finishing that
// tree again the same way would change nothing: the state to compare (the
// table shares its blocks and index, so any change to the tree's nodes
// shows as another block or index) and what the next transform would
// look up again.
struct FinishMemo {
  NodeTable nodes;
  SharedList<SharedText> order;
  std::string root;
  // Its depths too: the tree's depth map then held these by number, with
  // the index of nodes (finish makes it so), which tells it exactly.
  TreeLinks links;
  OwnRemainders own = OwnRemainders::none;
  std::size_t frame = 0;
  // The numbers of order's ids.
  std::vector<NodeTable::Number> orderNumbers;
};

namespace {

// The links and depths finish gives a folded copy of a finished tree,
// built from the tree's own (was) instead: what finish would change in the
// copy is known, when the caller has proven the tree one clean tree that
// a finish by the same remainder ids at frame left as it is. Such a finish
// adds no remainder to the copy (each folded folder has its rest row
// among its kids, and no other folder's remainder went), and leaves every
// folder in order but the folded ones (refolded, by number in the copy),
// which are put in order here. Kept nodes keep their depths; numberWas
// gives their numbers in the tree, kMissing for a new rest row.
void linkFolded(VTree& copy, const TreeLinks& was,
                std::span<const NodeTable::Number> numberNow,
                std::span<const NodeTable::Number> numberWas,
                std::span<const char> refolded, std::size_t frame) {
  const std::size_t size = copy.nodes.size();
  TreeLinks& links = copy.links;
  links = TreeLinks{};
  links.start.assign(size + 1, 0);
  // One clean tree: a link for every node but the root.
  links.kids.resize(size - 1);
  NodeTable::Number filled = 0;
  links.depth.assign(size, -1);
  // Written through pointers taken once: each write through a list asks
  // whether another list shares its buffer.
  int* const depth = links.depth.data();
  NodeTable::Number* const start = links.start.data();
  NodeTable::Number* const linked = links.kids.data();
  for (std::size_t m = 0; m < size; ++m) {
    if (numberWas[m] != NodeTable::kMissing) {
      depth[m] = was.depth[numberWas[m]];
    }
  }
  KidOrder kids;
  for (std::size_t m = 0; m < size; ++m) {
    start[m] = filled;
    if (numberWas[m] == NodeTable::kMissing) continue;  // a new rest row
    if (!refolded[m]) {
      for (NodeTable::Number k : was.childrenOf(numberWas[m])) {
        linked[filled++] = numberNow[k];
      }
      continue;
    }
    kids.clear();
    for (const SharedText& kid :
         copy.nodes[static_cast<NodeTable::Number>(m)].kids) {
      const NodeTable::Number k = *copy.nodes.number(kid);
      const VNode& child = copy.nodes[k];
      kids.add(child.rest, at(child, frame), k);
      depth[k] = depth[m] + 1;
    }
    kids.put(copy.nodes, static_cast<NodeTable::Number>(m), frame);
    kids.forEachNumber([&](NodeTable::Number k) { linked[filled++] = k; });
  }
  start[size] = filled;
  links.root = numberNow[*was.root];
  copy.depth = DepthMap(copy.nodes.index(), links.depth);
}

std::size_t orderingFrame(const VTree& tree, std::optional<int> orderFrame) {
  return orderFrame ? static_cast<std::size_t>(std::max(*orderFrame, 0))
                    : lastFrame(tree);
}

}  // namespace

const FinishMemo* VTree::unchangedSinceFinish() const {
  const FinishMemo* memo = lastFinish.get();
  // The memo shares the lists the finish left, and a change to the tree's
  // copies them first: the very same lists are the same values.
  if (memo == nullptr || !memo->nodes.sameState(nodes) || memo->root != root ||
      !memo->links.start.sameAs(links.start) ||
      !memo->links.kids.sameAs(links.kids) ||
      !memo->links.depth.sameAs(links.depth) ||
      memo->links.root != links.root || !memo->order.sameAs(order)) {
    return nullptr;
  }
  // The same index and depths as the finish left, so the same depth map:
  // it is made from those alone.
  const SharedList<int>* depths = depth.byNumber(memo->nodes.index().get());
  if (depths == nullptr || *depths != memo->links.depth) return nullptr;
  return memo;
}

void VTree::finish(const RemainderIDs& remainderIDs,
                   std::optional<int> orderFrame) {
  // A tree this finish left as it is stays as it is: finishing it again
  // was as costly as the first time.
  const OwnRemainders own = ownRemainders(remainderIDs);
  if (own != OwnRemainders::none) {
    const FinishMemo* memo = unchangedSinceFinish();
    if (memo != nullptr && memo->own == own &&
        memo->frame == orderingFrame(*this, orderFrame)) {
      return;
    }
  }
  finish(links, remainderIDs, orderFrame);
}

void VTree::finish(const TreeLinks& guess, const RemainderIDs& remainderIDs,
                   std::optional<int> orderFrame) {
  // guess may be this tree's own links, which the finish replaces.
  Numbered known;
  known.kids = nodes.kidNumbers(guess.start, guess.kids);
  known.order = nodes.numbersAlong(order);
  std::vector<NodeTable::Number> made;
  const bool settled = finishNumbered(known, remainderIDs, orderFrame, &made);
  if (settled) remember(known.order, made, remainderIDs, orderFrame);
}

void VTree::finish(const Numbered& known, const RemainderIDs& remainderIDs,
                   std::optional<int> orderFrame) {
  // Served and transformed trees are folded next, which reads what a
  // settled finish leaves.
  std::vector<NodeTable::Number> made;
  if (finishNumbered(known, remainderIDs, orderFrame, &made)) {
    remember(known.order, made, remainderIDs, orderFrame);
  }
}

void VTree::remember(std::span<const NodeTable::Number> orderNumbers,
                     std::span<const NodeTable::Number> made,
                     const RemainderIDs& remainderIDs,
                     std::optional<int> orderFrame) {
  const OwnRemainders own = ownRemainders(remainderIDs);
  if (own == OwnRemainders::none) return;
  auto memo = std::make_shared<FinishMemo>();
  memo->nodes = nodes;
  memo->order = order;
  memo->root = root;
  memo->links = links;
  memo->own = own;
  memo->frame = orderingFrame(*this, orderFrame);
  // Both lists in one, taken at its size once.
  memo->orderNumbers.reserve(orderNumbers.size() + made.size());
  memo->orderNumbers.assign(orderNumbers.begin(), orderNumbers.end());
  memo->orderNumbers.insert(memo->orderNumbers.end(), made.begin(), made.end());
  lastFinish = std::move(memo);
}

bool VTree::finishNumbered(const Numbered& known,
                           const RemainderIDs& remainderIDs,
                           std::optional<int> orderFrame,
                           std::vector<NodeTable::Number>* remainders) {
  using Number = NodeTable::Number;
  constexpr Number kNone = std::numeric_limits<Number>::max();
  // The last check no longer holds, and its copies of the nodes would
  // make every node changed below copy its block.
  lastCheck.set(nullptr);
  lastFinish.reset();
  // Whether finishing the result again would change nothing: not so
  // where a volume's leftover went to its system row (it goes there
  // again), a kid or order id had no node (a remainder may take it), or
  // children order by a size that is no number.
  bool settled = true;
  // Every node's children by number: kidAt[start[n] .. start[n + 1]) lines
  // up with nodes[n].kids, kNone for an id without a node. A remainder
  // added below is the one child past that range.
  const std::size_t count = nodes.size();
  static_assert(kNone == NodeTable::kMissing);
  const NumberList& start = known.kids.start;
  const NumberList& kidAt = known.kids.at;
  std::vector<Number> added(count, kNone);

  // 1. Remainders, for the ids present when the step begins. An id of
  // order without a node when the step begins is passed over, even when a
  // remainder below takes it.
  const std::size_t visited = order.size();
  const NumberList& listed = known.order;
  const OwnRemainders own = ownRemainders(remainderIDs);
  // The steps below read every child's sizes, in nodes far apart in
  // memory: waiting for each in turn cost most of their time. Children
  // some way ahead are fetched early (by their place in kidAt), and their
  // sizes once their nodes are near.
  // Kids ahead of the walk by their place in kidAt, and folders ahead of
  // the walk over folders below: their kids' nodes two folders ahead, and
  // their sizes one ahead.
  constexpr std::size_t kAhead = 16;
  constexpr std::size_t kFoldersAhead = 2;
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
  // The kids' order needs each kid's size at the ordering generation and
  // whether it is a rest row, read here with its sizes and kept by its
  // place in kidAt for the folders marked ranked: the ordering below then
  // visits no kid's node again. The generation is the one step 2 names,
  // unless a system row below takes a leftover (then nothing is kept).
  // An id without a node is kept as a real row of size 0.
  const std::size_t rankFrame = orderingFrame(*this, orderFrame);
  const auto sizeAt = std::make_unique_for_overwrite<double[]>(kidAt.size());
  const auto restAt = std::make_unique_for_overwrite<bool[]>(kidAt.size());
  // The kid walks below read kidAt and their ranges' ends through values
  // held aside: the stores between them (sizes, the order's lists) could
  // otherwise be taken to move them, and each was loaded again per kid.
  const Number* const kidNumber = kidAt.data();
  std::vector<char> ranked(count, 0);
  bool rankedKept = true;
  // Most of order is leaves, known by their kid range without their node:
  // its folders are picked out first, in a walk that reads no node, and
  // only they are walked below, as order lists them (again where it lists
  // one again). Once each, by number, they are also the folders step 3
  // orders, when they hold every kid (no folder is left out of order).
  const FinishFolders folders(std::span<const Number>(listed).first(visited),
                              start);
  if (folders.missing()) settled = false;
  const std::span<const Number> listedFolders = folders.listed();
  // The folders given a remainder, as held to edit then, in the order the
  // remainders were made: ordering their kids below edits them again. A
  // remainder per folder at most: growing the list as they came was a copy
  // and a free at each doubling.
  std::vector<VNode*> extended;
  extended.reserve(listedFolders.size());
  std::vector<double> left;
  for (std::size_t f = 0; f < listedFolders.size(); ++f) {
    if (f + kFoldersAhead < listedFolders.size()) {
      const Number m = listedFolders[f + kFoldersAhead];
      fetchKids(start[m], start[m + 1]);
    }
    if (sizesApart && f + kFoldersAhead / 2 < listedFolders.size()) {
      const Number m = listedFolders[f + kFoldersAhead / 2];
      fetchSizes(start[m], start[m + 1]);
    }
    const Number number = listedFolders[f];
    if (added[number] != kNone) continue;
    const VNode& node = nodes[number];
    if (node.kids.empty() || node.a.empty()) continue;
    const std::size_t width = node.a.size();
    left.resize(width);
    double* const remains = left.data();
    // Two generations copied by hand: a call to memmove for two numbers
    // was most of the copy.
    if (width == 2) {
      remains[0] = node.a[0];
      remains[1] = node.a[1];
    } else {
      std::copy(node.a.begin(), node.a.end(), remains);
    }
    ranked[number] = 1;
    for (Number k = start[number], end = start[number + 1]; k < end; ++k) {
      if (kidNumber[k] == kNone) {
        // Ordered as a real row of size 0; and a remainder may take the id.
        sizeAt[k] = 0;
        restAt[k] = false;
        settled = false;
        continue;
      }
      // A child's missing generations count as 0.
      const VNode& child = nodes[kidNumber[k]];
      const Sizes& a = child.a;
      sizeAt[k] = at(child, rankFrame);
      restAt[k] = child.rest;
      const double* const sizes = a.data();
      const std::size_t common = std::min(a.size(), width);
      // Two generations (a tree of two stops, a combined one) are the
      // common case: taken without the loop around them.
      if (common == 2) {
        remains[0] -= sizes[0];
        remains[1] -= sizes[1];
        continue;
      }
      for (std::size_t g = 0; g < common; ++g) remains[g] -= sizes[g];
    }
    bool any = false;
    if (width == 2) {
      // As the loop below, without it.
      if (remains[0] < 0) remains[0] = 0;
      if (remains[1] < 0) remains[1] = 0;
      any = remains[0] > 0 || remains[1] > 0;
    } else {
      for (double& r : left) {
        if (r < 0) r = 0;
        any = any || r > 0;
      }
    }
    if (!any) continue;
    // A finished folder's remainder is its last child: no lookup then, and
    // for the tree's own remainder ids not even the id made.
    const bool lastLinked = kidAt[start[number + 1] - 1] != kNone;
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
      for (Number k = start[number]; k < start[number + 1]; ++k) {
        if (kidAt[k] != kNone && nodes[kidAt[k]].role == DiskRole::system) {
          system = kidAt[k];
          break;
        }
      }
      if (system != kNone) {
        VNode& s = nodes.edit(system);
        if (s.a.size() < left.size()) s.a.resize(left.size());
        for (std::size_t g = 0; g < left.size(); ++g) s.a[g] += left[g];
        settled = false;
        rankedKept = false;
        continue;
      }
    }
    // Made in place in the table, unless the id is taken: a node built
    // aside and moved in cost as much again.
    // The fresh node is filled before its folder is edited: the push left
    // the last block the table's own, so that edit copies no block under
    // it.
    VNode* const rest = nodes.addNewNode(id);
    if (rest == nullptr) continue;
    const auto made = static_cast<Number>(nodes.size() - 1);
    rest->a.assign(left.begin(), left.end());
    static const SharedText kOtherFiles("other files");
    rest->name = kOtherFiles;
    rest->rawName = kOtherFiles;
    rest->parent = nodes[number].id;
    rest->kind = NodeKind::other;
    rest->rest = true;
    VNode& folder = nodes.edit(number);
    folder.kids.push_back(id);
    extended.push_back(&folder);
    order.push_back(std::move(id));
    added[number] = made;
  }
  // The remainders took the numbers past the nodes there were, in turn.
  if (remainders != nullptr) {
    const auto made = std::views::iota(static_cast<Number>(count),
                                       static_cast<Number>(nodes.size()));
    remainders->insert(remainders->end(), made.begin(), made.end());
  }

  // 2. The generation that orders the children.
  const std::size_t frame = orderingFrame(*this, orderFrame);

  // 3. Child order: real rows first, then larger first, else as they
  // stood; the links by number follow the same order.
  KidOrder kids;
  const std::size_t total = nodes.size();
  links = TreeLinks{};
  // Every start is written below, a run at a time as the folders come by
  // number, and the last run reaches past the last node.
  links.start.resizeForOverwrite(total + 1);
  // Each kid once at most, and a remainder per folder made above: filled
  // in place, then cut to what was filled, so nothing past the filled
  // part is ever read and the room is left unset.
  links.kids.resizeForOverwrite(kidAt.size() + (total - count));
  // Depths come with the links when every folder comes before its kids by
  // number and each kid has one parent: a parent's depth is then known
  // when its kids are linked, and the walk from the root gives the same.
  // Anything else (a broken tree, numbers in another order) is walked.
  links.depth.assign(total, -1);
  links.root = nodes.number(root);
  bool depthsLinked = links.root.has_value();
  if (depthsLinked) links.depth[*links.root] = 0;
  Number filled = 0;
  // Only folders are visited: a run of leaves between two takes one fill
  // of their starts.
  Number* const linkStart = links.start.data();
  Number* const linkKids = links.kids.data();
  int* const depthAt = links.depth.data();
  std::size_t unlinked = 0;  // the first number whose start is not set
  // Whether ranked folder i's kids, and its remainder, stand in order:
  // most of a combined tree's folders do, and are then linked as they
  // stand, with no order made: real rows, then rest rows, each no larger
  // than the one before. A size that is no number is never in order here
  // (KidOrder orders such kids by another rule).
  auto inOrder = [&](std::size_t i) {
    constexpr double kLargest = std::numeric_limits<double>::infinity();
    bool lastRest = false;
    double lastSize = kLargest;
    for (Number k = start[i], end = start[i + 1]; k < end; ++k) {
      const bool rest = restAt[k];
      if (rest != lastRest) {
        if (lastRest) return false;
        lastRest = true;
        lastSize = kLargest;
      }
      const double size = sizeAt[k];
      if (!(size <= lastSize)) return false;
      lastSize = size;
    }
    if (added[i] == kNone) return true;
    // A rest row, last.
    const double size = at(nodes[added[i]], frame);
    return size <= (lastRest ? lastSize : kLargest);
  };
  for (const std::size_t i : folders.byNumber()) {
    // The leaves before it have no kids.
    std::fill(linkStart + unlinked, linkStart + i + 1, filled);
    unlinked = i + 1;
    // Links folder i's kids as visitAll(link) visits them, kNone for an
    // id without a node.
    auto linkAll = [&](auto visitAll) {
      // Once a link breaks that order, the rest are only filled in.
      if (!depthsLinked) {
        visitAll([&](Number k) {
          if (k != kNone) linkKids[filled++] = k;
        });
        return;
      }
      const int below = depthAt[i] + 1;
      depthsLinked = below > 0;
      visitAll([&](Number k) {
        if (k == kNone) return;
        linkKids[filled++] = k;
        // Tested without a branch: the links of a tree in order never fail.
        depthsLinked &= (k > i) & (depthAt[k] < 0);
        depthAt[k] = below;
      });
    };
    const bool rankedHere = rankedKept && frame == rankFrame && ranked[i];
    if (rankedHere && inOrder(i)) {
      // Nothing to order: the kids as they stand, then the remainder.
      linkAll([&](const auto& link) {
        for (Number k = start[i], end = start[i + 1]; k < end; ++k) {
          link(kidNumber[k]);
        }
        if (added[i] != kNone) link(added[i]);
      });
      continue;
    }
    kids.clear();
    auto add = [&](Number k) {
      if (k == kNone) {
        settled = false;
        kids.add(false, 0, k);
        return;
      }
      const VNode& child = nodes[k];
      kids.add(child.rest, at(child, frame), k);
    };
    if (rankedHere) {
      for (Number k = start[i], end = start[i + 1]; k < end; ++k) {
        kids.add(restAt[k], sizeAt[k], kidNumber[k]);
      }
    } else {
      // This walk takes the children in kidAt's order.
      fetchKids(start[i] + kAhead, start[i + 1] + kAhead);
      fetchSizes(start[i] + kAhead / 2, start[i + 1] + kAhead / 2);
      for (Number k = start[i]; k < start[i + 1]; ++k) add(kidAt[k]);
    }
    if (added[i] != kNone) add(added[i]);
    // Children that order by a size that is no number may take another
    // order each time.
    if (kids.sawNoNumber()) settled = false;
    // A folder given a remainder is held to edit already: its block stays
    // the table's own, as nothing copies the table meanwhile.
    kids.put(nodes, static_cast<Number>(i), frame,
             added[i] != kNone ? extended[added[i] - count] : nullptr);
    linkAll([&](const auto& link) { kids.forEachNumber(link); });
  }
  // The leaves after the last folder, and the remainders made above,
  // numbered past the rest: no children.
  std::fill(linkStart + unlinked, linkStart + total + 1, filled);
  links.kids.resize(filled);

  // 4. Depths, unless they came with the links.
  if (depthsLinked) {
    // The root and each node linked once below it.
    depth = DepthMap(nodes.index(), links.depth, std::size_t{filled} + 1);
  } else {
    walkDepths();
  }
  return settled;
}

void VTree::relink() {
  const std::size_t n = nodes.size();
  links = TreeLinks{};
  links.start.assign(n + 1, 0);
  std::uint32_t* const start = links.start.data();
  // Children by number, in kids order; ids without a node are left out.
  const NodeTable::KidNumbers kids = nodes.kidNumbers();
  for (std::size_t i = 0; i < n; ++i) {
    start[i] = static_cast<std::uint32_t>(links.kids.size());
    for (NodeTable::Number k : kids.of(static_cast<NodeTable::Number>(i))) {
      if (k != NodeTable::kMissing) links.kids.push_back(k);
    }
  }
  start[n] = static_cast<std::uint32_t>(links.kids.size());
  walkDepths();
}

void VTree::walkDepths() {
  const std::size_t n = nodes.size();
  links.depth.assign(n, -1);
  int* const depthAt = links.depth.data();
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
    depthAt[*links.root] = 0;
    while (top != 0) {
      const std::uint32_t at = stack[--top];
      const int below = depthAt[at] + 1;
      for (std::uint32_t kid : links.childrenOf(at)) {
        if (depthAt[kid] >= 0) continue;
        depthAt[kid] = below;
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
  // A tree as a finish left it, with no kid missing, holds every node's
  // kids by number in its links, lined up with its kids.
  const FinishMemo* const finished = unchangedSinceFinish();
  NodeTable::KidNumbers lookedUp;
  if (finished == nullptr) {
    lookedUp = nodes.kidNumbers(links.start, links.kids);
  }
  const std::span<const Number> kidStart =
      finished != nullptr ? std::span<const Number>(links.start)
                          : std::span<const Number>(lookedUp.start);
  const std::span<const Number> kidAt =
      finished != nullptr ? std::span<const Number>(links.kids)
                          : std::span<const Number>(lookedUp.at);
  auto kidsOf = [&](Number n) {
    return kidAt.subspan(kidStart[n], kidStart[n + 1] - kidStart[n]);
  };
  // Each kid goes on the stack once at most, so room for all of them is
  // taken up front and a push is a store.
  const auto pending =
      std::make_unique_for_overwrite<Number[]>(kidAt.size() + 1);
  std::size_t top = 0;
  if (auto first = nodes.number(root)) pending[top++] = *first;
  std::vector<Number> dropping;
  // One fold filled at a time, kept only when something folds: a fold
  // made for every folder walked was a good part of the walk.
  Fold filling;
  while (top != 0) {
    const Number n = pending[--top];
    if (walked[n]) continue;  // a broken tree's second parent
    walked[n] = 1;
    const VNode& node = nodes[n];
    // The kids that stay go on the stack, turned round below so that the
    // first is walked first.
    const std::size_t mark = top;
    filling.parent = n;
    filling.sum.clear();
    filling.gone.clear();
    const std::span<const Number> numbers = kidsOf(n);
    for (std::size_t j = 0; j < numbers.size(); ++j) {
      const std::optional<Number> k = numbers[j] == NodeTable::kMissing
                                          ? std::nullopt
                                          : std::optional(numbers[j]);
      if (!k || dropped[*k]) continue;
      const SharedText& kid = node.kids[j];
      const VNode& child = nodes[*k];
      if (child.kind == NodeKind::dir && !child.rest && !child.role &&
          at(child, g) < threshold) {
        if (filling.sum.size() < child.a.size())
          filling.sum.resize(child.a.size());
        for (std::size_t i = 0; i < child.a.size(); ++i) {
          filling.sum[i] += child.a[i];
        }
        filling.gone.push_back(kid);
        dropSubtree(*k, kidStart, kidAt, dropped, dropping);
      } else {
        pending[top++] = *k;
      }
    }
    if (!filling.gone.empty()) folds.push_back(filling);
    std::reverse(pending.get() + mark, pending.get() + top);
  }

  // Whether the copy's links and depths can follow from this tree's
  // (linkFolded): a tree a finish by rest ids left as it is, ordered at
  // the last generation, and one clean tree (one link fewer than nodes,
  // every node reached from the root, so each once) that lists every node
  // it keeps in order.
  bool relinkable =
      finished != nullptr && finished->own == OwnRemainders::rest &&
      finished->frame == g && links.root && links.kids.size() + 1 == count;
  std::size_t reached = 0;
  std::size_t droppedCount = 0;
  for (std::size_t n = 0; n < count; ++n) {
    reached += walked[n] | dropped[n];
    droppedCount += dropped[n];
  }
  relinkable = relinkable && reached == count;
  for (std::size_t n = 0; relinkable && droppedCount != 0 && n < count; ++n) {
    if (!dropped[n]) continue;
    // Nor when a folder that stays loses a node with its remainder's id:
    // finish would then give that folder a remainder.
    const std::string_view id = nodes[static_cast<Number>(n)].id;
    constexpr std::string_view kTail = "/rest:";
    if (id.ends_with(kTail)) {
      const auto owner = nodes.number(id.substr(0, id.size() - kTail.size()));
      relinkable = !owner || dropped[*owner];
    }
  }

  // The copy: every node of order that stays, then the new rest rows.
  NumberList looked;
  const std::span<const Number> listed =
      finished != nullptr ? std::span<const Number>(finished->orderNumbers)
                          : (looked = nodes.numbersAlong(order));
  std::vector<char> inOrder(count, 0);
  std::size_t staying = 0;
  for (Number n : listed) {
    if (n == NodeTable::kMissing || dropped[n] || inOrder[n]) continue;
    inOrder[n] = 1;
    ++staying;
  }
  VTree copy;
  const bool most = 4 * staying >= 3 * count;
  relinkable = relinkable && most && staying + droppedCount == count;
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
  // order's ids that stay, moved down over those that go: one copy of the
  // whole list cost less than one push per id.
  // Shared with this tree's until an id moves: a fold that only cuts the
  // list's end copies what stays, one that keeps all copies nothing.
  copy.order = order;
  std::size_t kept = 0;
  SharedText* moving = nullptr;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (listed[i] == NodeTable::kMissing || !inOrder[listed[i]]) continue;
    if (kept != i) {
      if (moving == nullptr) moving = copy.order.data();
      moving[kept] = std::move(moving[i]);
    }
    ++kept;
  }
  copy.order.resize(kept);
  copy.order.reserve(kept + folds.size());
  std::vector<Number> newRows;  // their numbers in the copy
  for (Fold& fold : folds) {
    VNode& parent = *copy.nodes.findToEdit(nodes[fold.parent].id);
    const std::unordered_set<std::string_view> drop(fold.gone.begin(),
                                                    fold.gone.end());
    std::erase_if(parent.kids,
                  [&](const SharedText& k) { return drop.contains(k); });
    const SharedText target = restRemainder(parent.id);
    if (VNode* rest = copy.nodes.findToEdit(target)) {
      relinkable = relinkable &&
                   std::ranges::find(parent.kids, target) != parent.kids.end();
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
    newRows.push_back(static_cast<Number>(copy.nodes.size()));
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
  std::vector<char> refolded(size, 0);
  for (const Fold& fold : folds) {
    if (numberNow[fold.parent] != NodeTable::kMissing) {
      refolded[numberNow[fold.parent]] = 1;
    }
  }
  if (relinkable) {
    linkFolded(copy, links, numberNow, numberWas, refolded, g);
    return copy;
  }
  Numbered known;
  known.order.reserve(copy.order.size());
  for (const Number n : listed) {
    if (n != NodeTable::kMissing && inOrder[n]) {
      known.order.push_back(numberNow[n]);
    }
  }
  known.order.insert(known.order.end(), newRows.begin(), newRows.end());
  NodeTable::KidNumbers& copyKids = known.kids;
  copyKids.start.assign(size + 1, 0);
  for (std::size_t m = 0; m < size; ++m) {
    copyKids.start[m + 1] =
        copyKids.start[m] + static_cast<Number>(copy.nodes[m].kids.size());
  }
  copyKids.at.resize(copyKids.start.back());
  for (std::size_t m = 0; m < size; ++m) {
    const KidList& ids = copy.nodes[m].kids;
    Number* row = copyKids.at.data() + copyKids.start[m];
    const Number was = refolded[m] ? NodeTable::kMissing : numberWas[m];
    const std::span<const Number> before =
        was == NodeTable::kMissing ? std::span<const Number>() : kidsOf(was);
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
                        std::span<const NodeTable::Number> start,
                        std::span<const NodeTable::Number> kids,
                        std::vector<char>& dropped,
                        std::vector<NodeTable::Number>& pending) {
  pending.assign(1, top);
  while (!pending.empty()) {
    const NodeTable::Number n = pending.back();
    pending.pop_back();
    if (dropped[n]) continue;
    dropped[n] = 1;
    for (NodeTable::Number k :
         kids.subspan(start[n], start[n + 1] - start[n])) {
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
