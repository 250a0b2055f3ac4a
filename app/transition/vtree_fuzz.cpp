// Fuzzes the displayed tree's builder and transforms with reply JSON: a
// list of tree replies, oldest first (or one reply). The harness builds the
// tree with serve, then a second tree from the first child of every reply
// (so handles meet in both), and runs grafting, filling, shallow,
// measuring, folded, match, combine and fills between them. Every tree
// that comes out must hold the invariants (brokenInvariant); a crash, a
// sanitizer report or a broken tree is a bug. Inputs that are not JSON, or
// nest deeper than replies do, are passed over.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/records/tree_node.h"
#include "app/transition/scan_transition.h"
#include "app/tree/vtree_check.h"

namespace {

using brevane::kit::Json;
using brevane::kit::TreeNode;
using brevane::kit::VTree;

// Far deeper than any reply the engine sends; the decoder recurses.
constexpr int kMaxNesting = 400;

bool shallowEnough(const std::string& text) {
  int depth = 0;
  for (char c : text) {
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    if (depth > kMaxNesting) return false;
  }
  return true;
}

void check(const VTree& tree, const char* what) {
  if (auto broken = brevane::kit::brokenInvariant(tree)) {
    std::fprintf(stderr, "%s: %s\n", what, broken->c_str());
    std::abort();
  }
}

std::vector<TreeNode> repliesOf(const Json& doc) {
  std::vector<TreeNode> out;
  const Json list = doc.is_array() ? doc : Json::array({doc});
  for (const Json& item : list) {
    TreeNode node;
    if (Decode(item, node)) out.push_back(std::move(node));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace brevane::kit;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!shallowEnough(text)) return 0;
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  const std::vector<TreeNode> replies = repliesOf(doc);
  const std::optional<std::string> volume =
      size % 2 == 0 ? std::nullopt : std::optional<std::string>("v");
  const VTree tree = VTree::serve(replies, volume);
  check(tree, "serve");

  std::vector<TreeNode> inner;
  for (const TreeNode& r : replies) {
    if (!r.children.empty()) inner.push_back(r.children.front());
  }
  const VTree sub = VTree::serve(inner, volume);
  check(sub, "serve of the first children");

  check(tree.grafting(sub), "grafting");
  check(sub.grafting(tree), "grafting into the child");
  std::unordered_set<std::string> keys;
  for (const auto& id : sub.order) {
    if (const VNode* n = sub.nodes.find(id)) keys.insert(n->matchKey());
  }
  const VTree filled = tree.filling(sub.root, sub, keys);
  check(filled, "filling");
  check(tree.folded(static_cast<double>(size)), "folded");
  check(tree.renamed("x"), "renamed");
  const VTree measuredSub = sub.renamed("m:" + sub.root);
  for (std::size_t i = 0; i < tree.order.size(); i += 1 + size % 7) {
    const std::string& id = tree.order[i];
    if (auto s = tree.shallow(id)) check(*s, "shallow");
    check(tree.measuring(id, measuredSub, 1.5), "measuring");
  }

  for (const auto& [old, current] :
       {std::pair{&tree, &filled}, std::pair{&filled, &tree},
        std::pair{&sub, &tree}, std::pair{&tree, &tree}}) {
    const auto combined = ScanTransition::combine(*old, *current);
    check(combined.tree, "combine");
    const auto matched = ScanTransition::match(*old, *current);
    const int limit = static_cast<int>(size % 5);
    const auto wanted = ScanTransition::fills(*old, *current, limit);
    // One pairing handed to each call gives what each call gives.
    const ScanTransition::Pairing pairing(*old, *current);
    if (!(ScanTransition::combine(pairing).tree == combined.tree) ||
        ScanTransition::match(pairing) != matched ||
        ScanTransition::fills(pairing, limit) != wanted) {
      std::fprintf(stderr, "a shared pairing differs\n");
      std::abort();
    }
    if (!combined.tree.nodes.empty()) {
      ScanTransition::chip(combined.net);
      check(ScanTransition::combine(combined.tree, *current).tree,
            "combine of a combined tree");
    }
  }
  return 0;
}
