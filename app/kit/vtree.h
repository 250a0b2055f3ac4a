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
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/breadcrumb.h"
#include "kit/node_table.h"
#include "kit/vnode.h"

namespace brevane::kit {

struct Timeline;

// The tree's parent-child links by node number, as `finish` last walked
// them: the children of node n are kids[start[n] .. start[n + 1]), and
// depth[n] is -1 for a node the root does not reach.
struct TreeLinks {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> kids;
  std::vector<int> depth;
  std::optional<std::uint32_t> root;

  std::span<const std::uint32_t> childrenOf(std::uint32_t n) const {
    return {kids.data() + start[n], kids.data() + start[n + 1]};
  }
  friend bool operator==(const TreeLinks&, const TreeLinks&) = default;
};

struct VTree {
  NodeTable nodes;
  std::vector<std::string> order;
  std::string root = "0";
  std::unordered_map<std::string, int> depth;
  double unit = 1.0;
  TreeLinks links;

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
  // A copy whose child folders smaller than `below` bytes are merged into
  // one "smaller items" row per parent.
  VTree folded(double below) const;
  // A copy whose root, and the ids formed from the root's id, carry newRoot.
  VTree renamed(const std::string& newRoot) const;
  // The finished tree of a checked timeline document.
  static VTree timeline(const Timeline& doc);

  const VNode* node(const std::optional<std::string>& id) const;
  // For ids taken from the tree itself.
  const VNode& operator[](std::string_view id) const;
  // Generations: the root's `a` count; 1 without a root node.
  int frames() const;
  // Top of the tree down to id, both included.
  std::vector<std::string> ancestors(const std::string& id) const;
  // The node's file-system path.
  std::string path(const std::string& id) const;
  std::vector<Breadcrumb> crumbs(const std::string& id) const;

  friend bool operator==(const VTree& x, const VTree& y) {
    return x.nodes == y.nodes && x.order == y.order && x.root == y.root &&
           x.depth == y.depth && x.unit == y.unit;
  }

 private:
  // Recomputes `depth` and `links` by a walk from the root.
  void relink();
};

}  // namespace brevane::kit
