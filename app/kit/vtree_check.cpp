#include "kit/vtree_check.h"

#include <vector>

namespace brevane::kit {

// By node number, so each id is looked up once or twice however large the
// tree: the scan move checks both of its trees before every move.
std::optional<std::string> brokenInvariant(const VTree& tree) {
  CheckedTree checked;
  return brokenInvariant(tree, checked);
}

std::optional<std::string> brokenInvariant(const VTree& tree,
                                           CheckedTree& checked) {
  using Number = NodeTable::Number;
  checked = CheckedTree{};
  const NodeTable& nodes = tree.nodes;
  const std::size_t count = nodes.size();
  if (count == 0 && tree.order.empty()) return std::nullopt;
  if (tree.order.size() != count) return "order and nodes differ in size";
  std::vector<char> listed(count, 0);
  checked.order = nodes.numbers(tree.order);
  const std::vector<Number>& ordered = checked.order;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const std::string& id = tree.order[i];
    if (ordered[i] == NodeTable::kMissing) {
      return "in order without a node: " + id;
    }
    if (listed[ordered[i]]++ != 0) return "twice in order: " + id;
  }
  const std::optional<Number> top = nodes.number(tree.root);
  if (!top) return "no root node: " + tree.root;
  if (nodes[*top].parent) return "the root has a parent";
  const std::size_t width = nodes[*top].a.size();

  // Every kid names a node whose parent is the listing node; every node
  // but the root is listed exactly once.
  // Children by number: kids[start[i] .. start[i + 1]).
  checked.kids = nodes.kidNumbers();
  checked.root = *top;
  const std::vector<Number>& start = checked.kids.start;
  const std::vector<Number>& kids = checked.kids.at;
  std::vector<Number>& parent = checked.parent;
  parent.assign(count, NodeTable::kMissing);
  std::vector<int> listings(count, 0);
  for (Number i = 0; i < count; ++i) {
    const VNode& node = nodes[i];
    if (node.a.size() != width) return "another number of sizes: " + node.id;
    for (double x : node.a) {
      if (!(x >= 0)) return "a negative size: " + node.id;
    }
    if (i != *top && !node.parent) return "no parent: " + node.id;
    for (Number j = start[i]; j < start[i + 1]; ++j) {
      const Number k = kids[j];
      if (k == NodeTable::kMissing || nodes[k].parent != node.id) {
        return "a kid that names another parent: " + node.kids[j - start[i]];
      }
      ++listings[k];
      parent[k] = i;
    }
  }
  for (Number i = 0; i < count; ++i) {
    if (listings[i] != (i == *top ? 0 : 1)) {
      return "not once in its parent's kids: " + nodes[i].id;
    }
  }

  // Every node reached from the root: with the checks above this rules
  // out parent cycles beside the tree.
  std::vector<int> depth(count, -1);
  std::vector<Number> pending{*top};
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
    if (const std::vector<int>* known =
            tree.depth.byNumber(nodes.index().get());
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

}  // namespace brevane::kit
