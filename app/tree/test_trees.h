// Small displayed trees and replies for the tests of the tree builder, its
// transforms and the scan move.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/records/tree_node.h"
#include "app/tree/vtree.h"
#include "app/tree/vtree_check.h"

namespace brevane::kit::testing {

// A tree built by hand: nodes added parent first; ids double as names.
struct Builder {
  VTree tree;
  explicit Builder(std::string root = "0") { tree.root = std::move(root); }
  VNode& add(const std::string& id, std::optional<std::string> parent,
             std::vector<double> a, NodeKind kind = NodeKind::dir) {
    VNode node(id, id, parent, std::move(a));
    node.kind = kind;
    if (parent) tree.nodes.findToEdit(*parent)->kids.push_back(id);
    tree.order.push_back(id);
    tree.nodes.insert(std::move(node));
    return *tree.nodes.findToEdit(id);
  }
  VTree finished() {
    tree.finish(VTree::restRemainder);
    return tree;
  }
};

// Gives a node another name (display text and bytes alike).
inline VNode& named(VNode& node, const std::string& name) {
  node.name = name;
  node.rawName = name;
  return node;
}

// A reply node from its JSON text.
inline TreeNode reply(const std::string& json) {
  TreeNode node;
  Status s = Decode(Json::parse(json), node);
  EXPECT_TRUE(s.has_value()) << s.error().message() << " in " << json;
  return node;
}

// Fails the test with the first invariant the tree breaks.
#define EXPECT_CONSISTENT(tree)                                \
  do {                                                         \
    auto broken_ = ::brevane::kit::brokenInvariant(tree);      \
    EXPECT_FALSE(broken_.has_value()) << broken_.value_or(""); \
  } while (0)

// A lone node with the given sizes, one per stop.
inline VNode sized(std::vector<double> sizes) {
  return VNode("x", "x", std::nullopt, std::move(sizes));
}

// A finished tree changed as the transforms change their copies, without
// the finish that would follow: the root's children in reverse, a file
// taken out (the table's last node takes its number) and a folder added.
// Its links are stale, and a finish may take them as guesses only.
inline VTree changedSinceFinish(VTree tree) {
  VNode& top = *tree.nodes.findToEdit(tree.root);
  std::reverse(top.kids.begin(), top.kids.end());
  for (std::size_t i = 0; i + 1 < tree.order.size(); ++i) {
    const std::string id = tree.order[i];
    const VNode& node = tree[id];
    if (node.kind != NodeKind::file || !node.parent) continue;
    std::erase(tree.nodes.findToEdit(*node.parent)->kids, id);
    tree.nodes.erase(id);
    tree.order.erase(tree.order.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  VNode added("added", "added", tree.root, tree[tree.root].a);
  tree.nodes.findToEdit(tree.root)->kids.push_back("added");
  tree.order.push_back("added");
  tree.nodes.insert(std::move(added));
  return tree;
}

}  // namespace brevane::kit::testing
