// match, combine and fills: pairing two scans of one root and merging them
// into the two-generation tree the scan move plays.
#include "app/transition/scan_transition.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "app/format/format.h"
#include "app/format/whole_bytes.h"
#include "app/transition/scan_pairing.h"

namespace brevane::kit::ScanTransition {
namespace {

// An array by node number that every use writes in full before reading.
template <class T>
using Array = std::unique_ptr<T[]>;
template <class T>
Array<T> unfilled(std::size_t count) {
  return std::make_unique_for_overwrite<T[]>(count);
}

// Whether every kid of node n is a remainder (by the flags by number).
bool onlyRemainders(const CheckedKids& kids, Number n,
                    const std::vector<char>& rest) {
  return std::ranges::all_of(kids.of(n), [&](Number k) { return rest[k]; });
}

// The merging walk of combine. The merged tree starts as a copy of the new
// tree's table without the nodes the walk does not reach (remainders and
// what is below them), its id index shared, nothing hashed: each copied
// node only gets its two sizes and loses its remainders.
//
// The walk itself reads arrays by node number, filled by passes over the
// tables in the order they are stored: a walk from node to node in tree
// order waited on a cache miss for every node it read. Only below a folder
// the old scan left unmeasured does it read new nodes themselves.
struct Merge {
  const VTree& old;
  const VTree& current;
  const Pairs& pairs;
  Combined out;
  // By new number: the size before, the kind and whether the walk did not
  // reach it (the marks the merged table is made with). Only `unreached`
  // starts filled: the others are written before they are read (for the
  // reached nodes only), and zeroing arrays of a large tree's size first
  // cost as much as filling them. A new node's own size and facts are read
  // where needed: at its copy into the merged table, and below a folder
  // measured only now, which few nodes are.
  Array<double> before;
  Array<Kind> kinds;
  std::vector<char> unreached;
  // By old number: the size and whether it went unmeasured (a bool, not
  // a char: a char stored may alias any list's ends, which were loaded
  // again at every node).
  Array<double> oldSize;
  Array<bool> oldUnmeasured;
  // By new number: its node's number in the merged table, which taking
  // nodes out changes.
  std::vector<Number> mergedOf;
  // The new node stored at each merged number below walkedCount: the
  // ghosts take the numbers from there up.
  Array<Number> newAt;
  // New numbers in the order the walk met them: the first walkedCount.
  Array<Number> walkedAt;
  std::size_t walkedCount = 0;
  // By new number, for the reached nodes: how many of its kids are no
  // remainders, as the walk found them. And how many reached nodes have
  // such kids: finish may add a remainder to each.
  Array<Number> realOf;
  std::size_t parents = 0;
  // Merged numbers in the order they were stored, and by merged number
  // each stored node's kind, as Kinds takes them: the kept nodes and the
  // ghosts are numbered from 0 up, and the remainders finish adds after
  // them have none. Set in passes that number them anyway (numbered's
  // for the kept nodes, store for the ghosts), not listed aside and
  // spread over a list of the whole table afterwards.
  NumberList stored;
  std::vector<std::uint8_t> kindAt;
  // Each ghost's parent's merged number and its own, in the order stored.
  std::vector<std::pair<Number, Number>> ghostUnder;
  // The old nodes whose new ones the walk found moved: with the unpaired
  // ones, the only old nodes that may leave a ghost.
  std::vector<Number> movedFrom;
  struct Correction {
    Number node;  // new number
    double add;
  };
  std::vector<Correction> corrections;
  // What summarise picks from, noted as each node is stored (the sizes it
  // reads are the ones just given): the most any kept or deleted folder
  // freed and, in the order stored, those that freed anything, as only
  // those can be the one that freed nearly the most. A system row is
  // listed whatever it freed, and weighed after finish, which may add a
  // volume's leftover to it. And the largest deleted ghost, the first
  // stored of that size.
  struct Freed {
    Number node;  // merged number
    double freed;
  };
  std::vector<Freed> freedBy;
  std::vector<std::size_t> systemRows;  // places in freedBy
  double most = 0;
  std::optional<Number> label;
  double labelWas = 0;

  // Notes a folder stored at m, kept or deleted, that freed that much.
  // Few folders freed anything: listing one is out of line, so that the
  // note of the others is made in place.
  void weigh(const VNode& folder, Number m, double freed) {
    if (folder.role == DiskRole::system) [[unlikely]] {
      list(m, 0, true);
      return;
    }
    most = std::max(most, freed);
    if (freed > 0) list(m, freed, false);
  }
  [[gnu::noinline]] void list(Number m, double freed, bool systemRow) {
    if (systemRow) systemRows.push_back(freedBy.size());
    freedBy.push_back({m, freed});
  }

  void facts() {
    const std::size_t count = current.nodes.size();
    before = unfilled<double>(count);
    kinds = unfilled<Kind>(count);
    unreached.assign(count, 1);
    walkedAt = unfilled<Number>(count);
    realOf = unfilled<Number>(count);
    oldSize = unfilled<double>(old.nodes.size());
    oldUnmeasured = unfilled<bool>(old.nodes.size());
    for (Number o = 0; o < old.nodes.size(); ++o) {
      const VNode& node = old.nodes[o];
      oldSize[o] = sizeOf(node);
      oldUnmeasured[o] = node.unmeasured;
    }
  }

  double after(Number n) const { return sizeOf(current.nodes[n]); }
  // Whether new node n was measured on its own, as a folder the old scan
  // left unmeasured can be now.
  bool measured(Number n) const {
    return current.nodes[n].facts->measuredAt.has_value();
  }

  void keep(Number n, double was, Kind kind) {
    before[n] = was;
    kinds[n] = kind;
    unreached[n] = 0;
    walkedAt[walkedCount++] = n;
  }

  void root() {
    const Number top = pairs.current.root;
    const Number was = pairs.toOld[top];
    const bool asIs = oldUnmeasured[was] && measured(top);
    keep(top, asIs ? after(top) : oldSize[was], Kind::kept);
    if (asIs) corrections.push_back({top, after(top) - oldSize[was]});
    walk(top, asIs);
  }

  // Keeps the children of top (already kept) and everything below: each
  // new node under its new parent, with the flags its parent gave.
  void walk(Number top, bool asIs) {
    struct Item {
      Number node;
      Number upOld;  // the old node paired with its new parent, or kNone
      bool movedIn;
      bool asIs;
    };
    // Each node of the checked tree waits once at most, so the stack has
    // room for all of them and is never grown.
    const Array<Item> stack = unfilled<Item>(current.nodes.size());
    std::size_t waiting = 0;
    // Every list the walk reads or writes, held in a local: a flag stored
    // (a char) may alias any list's ends, which were loaded again at
    // every node.
    const Number* const toOld = pairs.toOld.data();
    const Number* const oldParent = pairs.old.parent.data();
    const char* const rest = pairs.current.rest.data();
    const Number* const kidStart = pairs.current.kids.start.data();
    const Number* const kidAt = pairs.current.kids.at.data();
    const double* const sizeWas = oldSize.get();
    const bool* const unmeasuredWas = oldUnmeasured.get();
    double* const was = before.get();
    Kind* const kindOf = kinds.get();
    char* const notReached = unreached.data();
    Number* const met = walkedAt.get();
    Number* const real = realOf.get();
    std::size_t walked = walkedCount;
    std::size_t withKids = parents;
    auto pushKids = [&](Number at, Number atOld, bool m, bool s) {
      const Number* const from = kidAt + kidStart[at];
      const std::size_t first = waiting;
      for (std::size_t i = kidStart[at + 1] - kidStart[at]; i-- > 0;) {
        const Number k = from[i];
        if (!rest[k]) stack[waiting++] = {k, atOld, m, s};
      }
      real[at] = static_cast<Number>(waiting - first);
      withKids += waiting != first;
    };
    pushKids(top, toOld[top], false, asIs);
    while (waiting != 0) {
      const Item item = stack[--waiting];
      const Number n = item.node;
      const Number o = toOld[n];
      Kind kind = Kind::kept;
      bool nextAsIs = item.asIs;
      bool nextMoved = item.movedIn;
      if (o != kNone) {
        // Under the node paired with its new parent (by number: the check
        // found each old node's parent).
        if (oldParent[o] != item.upOld) nextMoved = true;
        if (!item.asIs) {
          kind = nextMoved ? Kind::moved : Kind::kept;
          if (nextMoved) movedFrom.push_back(o);
          nextAsIs = unmeasuredWas[o] && !nextMoved && measured(n);
        }
      } else if (!item.asIs) {
        const bool newlyDetailed =
            item.upOld != kNone &&
            onlyRemainders(pairs.old.kids, item.upOld, pairs.old.rest) &&
            sizeWas[item.upOld] > 0;
        kind = newlyDetailed ? Kind::kept : Kind::newItem;
        nextAsIs = newlyDetailed;
      }
      double size = 0;
      if (nextAsIs) {
        size = after(n);
      } else if (o != kNone && !nextMoved) {
        size = sizeWas[o];
      }
      was[n] = size;
      kindOf[n] = kind;
      notReached[n] = 0;
      met[walked++] = n;
      if (nextAsIs && !item.asIs && o != kNone) {
        corrections.push_back({n, after(n) - sizeWas[o]});
      }
      pushKids(n, o, nextMoved, nextAsIs);
    }
    walkedCount = walked;
    parents = withKids;
  }

  void correct() {
    const std::vector<Number>& parent = pairs.current.parent;
    for (const Correction& c : corrections) {
      for (Number up = parent[c.node]; up != NodeTable::kMissing;
           up = parent[up]) {
        before[up] += c.add;
      }
    }
  }

  // The merged table: the new one without the nodes the walk did not
  // reach (remainders and what is below them), its id index shared where
  // nodes stay; each kept node gets its two sizes and loses its
  // remainders. Copying the remainders only to take them out again cost a
  // node's copy and a shift of the last node for each.
  void copyTable() {
    // Room for the remainders finish adds and a guess at the ghosts: a
    // table or index grown past its room copies all it holds once more.
    // Each kept node is copied once, as it is to be: its two sizes, and
    // its kids but the remainders, with room for the one finish may add
    // (a list grown by one copies all its ids again). Made in the loop
    // that calls it: its entry and exit cost as much as a node's sizes.
    auto make = [&] [[gnu::always_inline]] (auto& into, const VNode& from,
                                            Number n) {
      VNode& node = into.emplace_back(from, VNode::KidsLeftOut{},
                                      Sizes::pair(before[n], sizeOf(from)));
      // A leaf, as most nodes are, has nothing more to copy.
      if (from.kids.empty()) return;
      // The kids by number line up with `kids` and say which are
      // remainders, without reading an id.
      const std::span<const Number> kids = pairs.current.kids.of(n);
      if (realOf[n] == kids.size()) {
        node.kids.reserve(from.kids.size() + 1);
        node.kids.assign(from.kids.begin(), from.kids.end());
        return;
      }
      node.kids.reserve(realOf[n] + 1);
      for (std::size_t j = 0; j < kids.size(); ++j) {
        if (pairs.current.rest[kids[j]] == 0) node.kids.push_back(from.kids[j]);
      }
    };
    out.tree.nodes = current.nodes.without(
        unreached, parents + old.nodes.size() / 8, &mergedOf, make);
    out.tree.nodes.edit(mergedOf[pairs.current.root]).parent.reset();
    // The walk reached each kept node once: one pass over them fills what
    // is kept by merged number and the lists in walk order.
    const std::span<const Number> walked(walkedAt.get(), walkedCount);
    newAt = unfilled<Number>(walked.size());
    out.tree.order.reserve(walked.size() + old.nodes.size() / 8);
    stored.reserve(walked.size() + old.nodes.size() / 8);
    kindAt.reserve(stored.capacity());
    kindAt.resize(walked.size());
    // The kinds by merged number are left to numbered's pass: a byte
    // stored here may alias any list's ends, which were loaded again at
    // every node.
    const Number* const merged = mergedOf.data();
    const Kind* const kindOf = kinds.get();
    Number* const nodeAt = newAt.get();
    for (const Number n : walked) {
      const Number m = merged[n];
      nodeAt[m] = n;
      const VNode& node = current.nodes[n];
      out.tree.order.push_back(node.id);
      stored.push_back(m);
      if (kindOf[n] == Kind::kept && node.kind == NodeKind::dir) {
        weigh(node, m, before[n] - sizeOf(node));
      }
    }
  }

  // Lists the ghost just added to the table, under the merged node up.
  void store(const SharedText& id, Kind kind, Number up) {
    const auto n = static_cast<Number>(out.tree.nodes.size() - 1);
    out.tree.order.push_back(id);
    out.tree.nodes.edit(up).kids.push_back(id);
    stored.push_back(n);
    kindAt.push_back(static_cast<std::uint8_t>(kind));
    ghostUnder.emplace_back(up, n);
  }

  // The merged tree's numbers as they stand, for finish to take instead of
  // looking every id up: each node's kids (the new node's kids but the
  // remainders, then its ghosts, as copyTable and store left its `kids`)
  // and order's numbers (stored).
  // `stored` lends its list to known.order: give it back after finish.
  VTree::Numbered numbered() {
    const auto total = static_cast<Number>(out.tree.nodes.size());
    VTree::Numbered known;
    NodeTable::KidNumbers& kids = known.kids;
    // Listed in one pass by merged number, each node's kids written in
    // turn: counting them first, then placing them, read every node's
    // kids twice. Each node's ghosts follow its other kids in the order
    // stored: the pass leaves room for as many as the node has, which the
    // ghosts fill after it (sorting them by parent cost more than the pass
    // itself). Written through plain pointers into lists of their full
    // size (the new tree's kids and the ghosts at most): appending checked
    // and stored each list's end at every number.
    kids.start.assign(total + 1, 0);
    kids.at.resize(pairs.current.kids.at.size() + ghostUnder.size());
    Number* const start = kids.start.data();
    // Each node's ghosts counted where its list is to end (the list starts
    // zeroed); the pass sets it where they go, and they move it on.
    for (const auto& [up, g] : ghostUnder) ++start[up + 1];
    Number* const first = kids.at.data();
    Number* at = first;
    const char* const rest = pairs.current.rest.data();
    const Number* const kidStart = pairs.current.kids.start.data();
    const Number* const kidAt = pairs.current.kids.at.data();
    const Number* const merged = mergedOf.data();
    const Kind* const kindOf = kinds.get();
    std::uint8_t* const kindByMerged = kindAt.data();
    const Number* const nodeAt = newAt.get();
    const Number* const real = realOf.get();
    const Number kept = walkedCount;
    start[0] = 0;
    for (Number m = 0; m < kept; ++m) {
      const Number n = nodeAt[m];
      kindByMerged[m] = static_cast<std::uint8_t>(kindOf[n]);
      const std::span<const Number> from(kidAt + kidStart[n],
                                         kidAt + kidStart[n + 1]);
      // Most nodes have no remainder among their kids to pass over.
      if (real[n] == from.size()) {
        for (const Number k : from) *at++ = merged[k];
      } else {
        for (const Number k : from) {
          if (!rest[k]) *at++ = merged[k];
        }
      }
      const Number ghosts = start[m + 1];
      start[m + 1] = static_cast<Number>(at - first);
      at += ghosts;
    }
    for (const auto& [up, g] : ghostUnder) first[start[up + 1]++] = g;
    // The ghosts have no kids.
    std::fill(start + kept + 1, start + total + 1,
              static_cast<Number>(at - first));
    kids.at.resize(static_cast<std::size_t>(at - first));
    known.order = std::move(stored);
    return known;
  }

  void ghosts() {
    const Number newRoot = pairs.current.root;
    // By old number: whether it may leave a ghost, as an unpaired node
    // that is no remainder or one whose new node the walk moved. Nearly
    // every old node is paired with a node kept in place: marked by a
    // plain pass over the pairs and the few moved, they are passed over
    // without being asked about their new node's place.
    // Read through plain pointers: a char written may alias any vector's
    // ends, which were loaded again at every node.
    const std::size_t oldCount = old.nodes.size();
    const Array<char> may = unfilled<char>(oldCount);
    char* const mark = may.get();
    const Number* const toNew = pairs.toNew.data();
    const char* const oldRest = pairs.old.rest.data();
    const Number* const oldOrder = pairs.old.order.data();
    const std::size_t orderCount = old.order.size();
    // Noted in the same pass: whether the old order lists the nodes by
    // number, as it does in a tree as finish leaves it.
    Number apart = orderCount == oldCount ? 0 : 1;
    for (std::size_t o = 0; o < std::min(oldCount, orderCount); ++o) {
      mark[o] = static_cast<char>((toNew[o] == kNone) & (oldRest[o] == 0));
      apart |= oldOrder[o] ^ static_cast<Number>(o);
    }
    for (std::size_t o = orderCount; o < oldCount; ++o) {
      mark[o] = static_cast<char>((toNew[o] == kNone) & (oldRest[o] == 0));
    }
    for (const Number o : movedFrom) mark[o] = 1;
    // Whether a marked old node may leave a ghost, as far as its pairs
    // and its parent's say: most marked nodes lie under a deleted folder
    // and are passed over here, in the loop.
    const Number* const oldParent = pairs.old.parent.data();
    const char* const gone = unreached.data();
    auto mayLeave = [&](Number self) {
      if (self == pairs.old.root || oldRest[self]) return false;
      const Number y = toNew[self];
      if (y != kNone && (gone[y] || kinds[y] != Kind::moved)) return false;
      const Number np = toNew[oldParent[self]];
      return np != kNone && !gone[np];
    };
    // The old node at place i of the order, which mayLeave let through.
    auto visit = [&](std::size_t i, Number self) {
      const Number y = pairs.toNew[self];
      const Number p = pairs.old.parent[self];
      const Number np = pairs.toNew[p];
      if (kinds[np] != Kind::kept && np != newRoot) return;
      // Not where all its kids are remainders: the walk counted the others
      // of each node it reached.
      if (realOf[np] == 0) return;
      std::string_view prefix = "gone:";
      Kind kind = Kind::deleted;
      if (y != kNone) {
        const Number yUp = pairs.current.parent[y];
        if (yUp != kNone && pairs.toOld[yUp] == p) return;
        prefix = "away:";
        kind = Kind::movedAway;
      }
      const SharedText ghost(prefix, old.order[i]);
      // Filled in place: a node built aside was moved into the table and
      // dropped, and its id hashed once to ask and once to add.
      VNode* node = out.tree.nodes.addNewNode(ghost);
      if (node == nullptr) return;
      const VNode& x = old.nodes[self];
      const double was = sizeOf(x);
      node->a = Sizes::pair(was, 0);
      node->name = x.name;
      node->rawName = x.rawName;
      node->parent = current.nodes[np].id;
      node->kind = x.kind;
      node->rest = x.rest;
      if (kind == Kind::deleted) {
        const auto m = static_cast<Number>(out.tree.nodes.size() - 1);
        if (!label || was > labelWas) {
          label = m;
          labelWas = was;
        }
        if (x.kind == NodeKind::dir) weigh(*node, m, was);
      }
      store(ghost, kind, mergedOf[np]);
    };
    if (apart != 0) {
      for (std::size_t i = 0; i < orderCount; ++i) {
        const Number self = oldOrder[i];
        if (mark[self] && mayLeave(self)) visit(i, self);
      }
      return;
    }
    // In number order then, eight marks read at once: few nodes are
    // marked, and a pass over the order read each node's number and mark.
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    const std::size_t whole = oldCount - oldCount % kWord;
    for (std::size_t o = 0; o < whole; o += kWord) {
      std::uint64_t word;
      std::memcpy(&word, mark + o, kWord);
      // A mark is 0 or 1: each set bit is one, at eight times its place.
      static_assert(std::endian::native == std::endian::little);
      for (; word != 0; word &= word - 1) {
        const auto at = static_cast<Number>(o + std::countr_zero(word) / 8);
        if (mayLeave(at)) visit(at, at);
      }
    }
    for (std::size_t o = whole; o < oldCount; ++o) {
      const auto at = static_cast<Number>(o);
      if (mark[at] && mayLeave(at)) visit(at, at);
    }
  }

  void summarise() {
    const VTree& t = out.tree;
    const VNode& top = t[t.root];
    out.net = (top.a.back() - top.a.front()) * t.unit;
    for (const std::size_t at : systemRows) {
      Freed& f = freedBy[at];
      const Sizes& a = t.nodes[f.node].a;
      f.freed = a[0] - a[1];
      most = std::max(most, f.freed);
    }
    int deepest = -1;
    std::optional<Number> biggest;
    for (const Freed& f : freedBy) {
      if (f.freed > 0 && f.freed >= 0.9 * most) {
        const int depth = std::max(t.links.depth[f.node], 0);
        if (depth > deepest) {
          deepest = depth;
          biggest = f.node;
        }
      }
    }
    if (biggest) out.biggestFreed = t.nodes[*biggest].id;
    if (label) {
      out.freedLabel = FreedLabel{
          t.nodes[*label].id,
          "\u2212" + Format::size(wholeBytes(labelWas * t.unit)) + " freed"};
    }
    out.kind = Kinds(t.nodes.index(), kindAt);
  }
};

}  // namespace

Matches match(const VTree& old, const VTree& current) {
  return match(Pairing(old, current));
}

Matches match(const Pairing& pairing) {
  const Pairs* pairs = pairing.pairs();
  if (pairs == nullptr) return {};
  return Matches(pairing.old().nodes, pairing.current().nodes, pairs->toOld,
                 kNone);
}

Combined combine(const VTree& old, const VTree& current) {
  return combine(Pairing(old, current));
}

Combined combine(const Pairing& pairing) {
  const Pairs* pairs = pairing.pairs();
  if (pairs == nullptr) return {};
  Merge merge{pairing.old(), pairing.current(), *pairs};
  merge.out.tree.root = pairing.current().root;
  merge.out.tree.unit = pairing.current().unit;
  merge.facts();
  merge.root();
  merge.correct();
  merge.copyTable();
  merge.ghosts();
  VTree::Numbered known = merge.numbered();
  merge.out.tree.finish(known, VTree::restRemainder, 0);
  merge.stored = std::move(known.order);
  merge.summarise();
  return std::move(merge.out);
}

}  // namespace brevane::kit::ScanTransition
