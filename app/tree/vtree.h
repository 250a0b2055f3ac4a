// The displayed tree: nodes by id, every id once in `order` (parents first),
// each node's depth below the root, and the size of one unit of `a` in
// bytes. Every builder and transform ends with `finish`, which also numbers
// the links the chart layouts walk.
//
// Invariants the operations rely on: every id in `order`, in `kids` and in
// `parent` names a node; the parents form one tree under `root`; all `a`
// lists have the same length. Trees from files are checked before they are
// built (Timeline), so these hold for every tree the app shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/records/breadcrumb.h"
#include "app/tree/depth_map.h"
#include "app/tree/node_table.h"
#include "app/tree/number_list.h"
#include "app/tree/remembered_check.h"
#include "app/tree/shared_list.h"
#include "app/tree/vnode.h"

namespace brevane::kit {

struct Timeline;
struct TreeNode;
// What a finish left, to know a tree it left as it was (vtree_finish.cpp).
struct FinishMemo;

// The tree's parent-child links by node number, as `finish` last walked
// them: the children of node n are kids[start[n] .. start[n + 1]), and
// depth[n] is -1 for a node the root does not reach.
struct TreeLinks {
  SharedList<std::uint32_t> start;
  SharedList<std::uint32_t> kids;
  SharedList<int> depth;
  std::optional<std::uint32_t> root;

  std::span<const std::uint32_t> childrenOf(std::uint32_t n) const {
    return {kids.data() + start[n], kids.data() + start[n + 1]};
  }
  friend bool operator==(const TreeLinks&, const TreeLinks&) = default;
};

struct VTree {
  NodeTable nodes;
  SharedList<SharedText> order;
  std::string root = "0";
  DepthMap depth;
  double unit = 1.0;
  TreeLinks links;
  // The last invariant check, for pairings (vtree_check.h); it tells
  // itself whether the tree changed since, so it needs no upkeep.
  RememberedCheck lastCheck;
  // The last finish by remainder ids, when finishing its result again
  // would change nothing; a finish finds there whether the tree still
  // stands as that finish left it.
  std::shared_ptr<const FinishMemo> lastFinish;

  // A parent's id to its remainder node's id.
  using RemainderIDs = std::function<std::string(const std::string&)>;
  // "r" + the parent's id: the timeline's remainders.
  static std::string plainRemainder(const std::string& parent);
  // The parent's id + "/rest:": every other builder's remainders.
  static std::string restRemainder(const std::string& parent);

  // Adds "other files" where children leave part of a folder over, orders
  // every folder's children (real rows first, larger first at orderFrame,
  // else the last generation) and recomputes depths and links.
  void finish(const RemainderIDs& remainderIDs = plainRemainder,
              std::optional<int> orderFrame = std::nullopt);
  // What finish looks up first, when a transform knows it already: every
  // node's kids by number, lined up with its `kids` (kMissing for an id
  // without a node), and the numbers of order's ids, as they stand.
  struct Numbered {
    NodeTable::KidNumbers kids;
    NumberList order;
  };
  // finish, with the numbers given instead of looked up; wrong numbers
  // give a wrong tree, never a read outside the table.
  void finish(const Numbered& known, const RemainderIDs& remainderIDs,
              std::optional<int> orderFrame);
  // A copy whose child folders smaller than `below` bytes are merged into
  // one "smaller items" row per parent.
  VTree folded(double below) const;
  // A copy whose root, and the ids formed from the root's id, carry newRoot.
  VTree renamed(const std::string& newRoot) const;
  // The finished tree of a checked timeline document.
  static VTree timeline(const Timeline& doc);

  // The tree of the engine's tree replies, one per history stop, oldest
  // first: the last supplies every node, name and current size, the older
  // ones only the growth against their stop. `volume` starts the folders'
  // identity texts. No replies give the empty tree.
  static VTree serve(std::span<const TreeNode> replies,
                     const std::optional<std::string>& volume = std::nullopt);
  // "h:<handle>" for a folder or root with a handle, else the parent's id,
  // "/" and the node's place key.
  static std::string serveID(const TreeNode& node,
                             const std::optional<std::string>& parent);
  // Sets each folder's first rest row to what its other children leave of
  // it, per generation, never below 0.
  void balance();
  // The whole-drive view's past: joiners hold their children's sums, and
  // free space is what the root's other rows leave.
  void diskBalance();

  // The transforms return a new tree and leave this one as it is.
  //
  // Puts sub in place of the folder with sub's root id, or this tree in
  // place of sub's folder with this root's id; sub itself when neither
  // fits (or the generations differ).
  VTree grafting(VTree sub) const;
  // Brings the children of folder id whose match keys are in `keys` out of
  // its rest row, taking them (with their subtrees) from the detailed tree
  // other, whose root is id.
  VTree filling(const std::string& id, const VTree& other,
                const std::unordered_set<std::string>& keys) const;
  // Folder id and its children (no remainder) as a tree of their own,
  // unfinished; nothing when there is no such node.
  std::optional<VTree> shallow(const std::string& id) const;
  // Node id replaced by sub, measured on its own at time `at`; its
  // ancestors change by what the measurement changed. The root, a sub
  // whose root id is already here, and other generations change nothing.
  VTree measuring(const std::string& id, const VTree& sub,
                  std::optional<double> at) const;

  const VNode* node(const std::optional<std::string>& id) const;
  // For ids taken from the tree itself.
  const VNode& operator[](std::string_view id) const;
  // Generations: the root's `a` count; 1 without a root node.
  int frames() const;
  // Top of the tree down to id, both included.
  std::vector<std::string> ancestors(const std::string& id) const;
  // The node's file-system path, as text to show.
  std::string path(const std::string& id) const;
  // The same path from the names' bytes: what goes to the engine and the
  // file system.
  std::string pathBytes(const std::string& id) const;
  std::vector<Breadcrumb> crumbs(const std::string& id) const;

  friend bool operator==(const VTree& x, const VTree& y) {
    return x.nodes == y.nodes && x.order == y.order && x.root == y.root &&
           x.depth == y.depth && x.unit == y.unit;
  }

 private:
  // finish, taking node n's kids first at the numbers guess links give
  // them (checked, so a stale guess only costs a lookup): this tree's own
  // links when it is finished again, the source's for a transformed copy
  // that kept most numbers.
  void finish(const TreeLinks& guess, const RemainderIDs& remainderIDs,
              std::optional<int> orderFrame);
  // balance, with every node's kids by number as they stand.
  void balance(const NodeTable::KidNumbers& kids);
  // Recomputes `depth` and `links` by a walk from the root.
  void relink();
  // The same, from children already given by number (links.start and
  // links.kids filled in).
  void walkDepths();
  std::string joinedPath(const std::string& id, bool raw) const;
  // Takes id's descendants (and id itself unless keepRoot) out of nodes
  // and order; the parent's kids are left to the caller.
  void removeSubtree(const std::string& id, bool keepRoot);
  // Marks node number top and everything below it, the kids of node n by
  // number being kids[start[n] .. start[n + 1]); pending is room to work.
  static void dropSubtree(NodeTable::Number top,
                          std::span<const NodeTable::Number> start,
                          std::span<const NodeTable::Number> kids,
                          std::vector<char>& dropped,
                          std::vector<NodeTable::Number>& pending);
  // Copies the subtree below from's node id under this tree's node id.
  void copyBelow(const VTree& from, const std::string& id);
  // The same, moving the nodes out of from, which is left for destruction.
  // numbering, when given, receives the number here of each node of from
  // that moved (and of id), kMissing for the others.
  void moveBelow(VTree& from, const std::string& id,
                 std::vector<NodeTable::Number>* numbering = nullptr);
  // The nodes below node number top, each once, reached through kids.
  std::vector<NodeTable::Number> descendants(
      std::optional<NodeTable::Number> top) const;
  // grafting when sub outweighs what stays of this tree (a refine near
  // the root): the kept nodes join sub's table instead, so sub's nodes
  // are neither moved nor hashed again. gone marks the nodes below number
  // at, sub's place here. Nothing, with sub untouched, when sub is not one
  // clean tree or holds the id of a kept node other than at.
  std::optional<VTree> graftedAround(VTree& sub, NodeTable::Number at,
                                     std::span<const char> gone) const;
  // finish(known, ...), telling whether finishing its result again the
  // same way would change nothing. made, when given, receives the numbers
  // of the remainders it added, in the order it listed them.
  bool finishNumbered(const Numbered& known, const RemainderIDs& remainderIDs,
                      std::optional<int> orderFrame,
                      std::vector<NodeTable::Number>* made);
  // Keeps in lastFinish what a settled finish by remainderIDs left: order
  // numbers are the numbers of order's ids as the finish began, made the
  // remainders it added.
  void remember(std::span<const NodeTable::Number> orderNumbers,
                std::span<const NodeTable::Number> made,
                const RemainderIDs& remainderIDs,
                std::optional<int> orderFrame);
  // lastFinish, when the tree still stands exactly as it left it.
  const FinishMemo* unchangedSinceFinish() const;
};

}  // namespace brevane::kit
