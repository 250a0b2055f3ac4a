#include "kit/vtree_check.h"

#include <algorithm>
#include <unordered_set>

namespace brevane::kit {

std::optional<std::string> brokenInvariant(const VTree& tree) {
  if (tree.nodes.empty() && tree.order.empty()) return std::nullopt;
  std::unordered_set<std::string_view> listed;
  for (const std::string& id : tree.order) {
    if (!listed.insert(id).second) return "twice in order: " + id;
    if (!tree.nodes.contains(id)) return "in order without a node: " + id;
  }
  if (listed.size() != tree.nodes.size()) return "a node missing from order";
  const VNode* top = tree.nodes.find(tree.root);
  if (top == nullptr) return "no root node: " + tree.root;
  if (top->parent) return "the root has a parent";
  const std::size_t width = top->a.size();
  for (const VNode& node : tree.nodes.all()) {
    if (node.a.size() != width) return "another number of sizes: " + node.id;
    for (double x : node.a) {
      if (!(x >= 0)) return "a negative size: " + node.id;
    }
    if (node.id != tree.root) {
      const VNode* up = tree.node(node.parent);
      if (up == nullptr) return "no parent: " + node.id;
      if (std::count(up->kids.begin(), up->kids.end(), node.id) != 1) {
        return "not once in its parent's kids: " + node.id;
      }
    }
    for (const std::string& kid : node.kids) {
      const VNode* child = tree.nodes.find(kid);
      if (child == nullptr || child->parent != node.id) {
        return "a kid that names another parent: " + kid;
      }
    }
  }
  // Every node reached from the root, once: with the checks above this
  // rules out parent cycles beside the tree.
  std::unordered_set<std::string_view> reached{tree.root};
  std::vector<const VNode*> pending{top};
  while (!pending.empty()) {
    const VNode* at = pending.back();
    pending.pop_back();
    for (const std::string& kid : at->kids) {
      if (!reached.insert(kid).second) return "reached twice: " + kid;
      pending.push_back(tree.nodes.find(kid));
    }
  }
  if (reached.size() != tree.nodes.size()) return "a node the root misses";
  if (!tree.depth.empty()) {
    if (tree.depth.size() != tree.nodes.size()) return "depths missing";
    for (const VNode& node : tree.nodes.all()) {
      std::optional<int> d = tree.depth.find(node.id);
      if (!d) return "no depth: " + node.id;
      int want = 0;
      if (node.parent) {
        std::optional<int> up = tree.depth.find(*node.parent);
        if (!up) return "no depth: " + *node.parent;
        want = *up + 1;
      }
      if (*d != want) return "a wrong depth: " + node.id;
    }
  }
  return std::nullopt;
}

}  // namespace brevane::kit
