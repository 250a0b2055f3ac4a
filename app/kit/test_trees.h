// Small displayed trees and replies for the tests of the tree builder, its
// transforms and the scan move.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/tree_node.h"
#include "kit/vtree.h"
#include "kit/vtree_check.h"

namespace brevane::kit::testing {

// A tree built by hand: nodes added parent first; ids double as names.
struct Builder {
  VTree tree;
  explicit Builder(std::string root = "0") { tree.root = std::move(root); }
  VNode& add(const std::string& id, std::optional<std::string> parent,
             std::vector<double> a, NodeKind kind = NodeKind::dir) {
    VNode node(id, id, parent, std::move(a));
    node.kind = kind;
    if (parent) tree.nodes.find(*parent)->kids.push_back(id);
    tree.order.push_back(id);
    tree.nodes.insert(std::move(node));
    return *tree.nodes.find(id);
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

}  // namespace brevane::kit::testing
