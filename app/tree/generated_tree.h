// A displayed tree of any size for tests and benchmarks: folders and files
// with random sizes over several generations, each folder a little larger
// than its children (so finish adds remainders). The same seed gives the
// same tree.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/tree/vtree.h"

namespace brevane::kit {

inline VTree generatedTree(std::size_t count, int generations,
                           std::uint32_t seed = 7) {
  std::mt19937 rng(seed);
  VTree tree;
  tree.root = "h:1:0";
  tree.nodes.reserve(count + count / 2);
  struct Item {
    SharedText id;
    int level;
  };
  std::vector<Item> queue{{SharedText(tree.root), 0}};
  tree.nodes.insert(VNode(queue.front().id, "/", std::nullopt, {}));
  tree.order.push_back(queue.front().id);
  std::size_t made = 1;
  for (std::size_t q = 0; q < queue.size() && made < count; ++q) {
    const Item parent = queue[q];
    const int kids = 2 + static_cast<int>(rng() % 12);
    for (int k = 0; k < kids && made < count; ++k, ++made) {
      const bool file = parent.level >= 5 || rng() % 3 == 0;
      std::string name = (file ? "file-" : "folder-") + std::to_string(made);
      // One text per id, shared by the node, its parent's kids and the
      // order, as the served trees share them.
      const SharedText id =
          file ? parent.id + "/file:" + name : "h:1:" + std::to_string(made);
      VNode node(id, name, parent.id, {});
      node.kind = file ? NodeKind::file : NodeKind::dir;
      tree.nodes.findToEdit(parent.id)->kids.push_back(id);
      tree.order.push_back(id);
      tree.nodes.insert(std::move(node));
      if (!file) queue.push_back({id, parent.level + 1});
    }
  }
  // Sizes bottom up: files grow or shrink a little per generation, folders
  // hold their children and a random extra part.
  for (std::size_t i = tree.order.size(); i-- > 0;) {
    VNode& node = *tree.nodes.findToEdit(tree.order[i]);
    node.a.assign(static_cast<std::size_t>(generations), 0);
    if (node.kids.empty()) {
      double size = 1000.0 * (1 + rng() % 5'000'000);
      for (double& a : node.a) {
        a = size;
        size *= 0.8 + (rng() % 400) / 1000.0;
      }
      if (node.kind == NodeKind::file && rng() % 7 == 0) node.xs = size / 2;
      continue;
    }
    for (const auto& kid : node.kids) {
      const VNode& child = *tree.nodes.find(kid);
      for (int g = 0; g < generations; ++g) node.a[g] += child.a[g];
    }
    const double extra = 1.0 + (rng() % 100) / 1000.0;
    for (double& a : node.a) a *= extra;
  }
  tree.finish(VTree::restRemainder);
  return tree;
}

}  // namespace brevane::kit
