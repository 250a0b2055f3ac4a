/*
 * Checks a decoded fixture against fixed limits before it is drawn. The disk figures come first,
 * then TreeWalk goes through the nodes with its own stack of frames and stops at the first
 * failure. Each node passes through enter, which applies the depth, count, id and size limits,
 * while run compares a child with its parent.
 */
#include "app/offscreen/fixture_validate.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "app/tree/vtree.h"

namespace brevane::ui::Offscreen {
namespace {

constexpr char kTreeData[] =
    "fixture has duplicate IDs or out-of-range tree data";
constexpr char kChildAlloc[] = "fixture child allocation exceeds parent";

bool SizesInRange(const kit::TreeNode& node) {
  const auto over = [](std::uint64_t v) { return v > kFixtureSizeBound; };
  // Growth may be negative, so it is bounded on both sides.
  const auto bound = static_cast<std::int64_t>(kFixtureSizeBound);
  return !over(node.alloc) && !over(node.logical) && !over(node.naive) &&
         !over(node.exclusive) && !(node.dirs && over(*node.dirs)) &&
         !(node.disk->capacity && over(*node.disk->capacity)) &&
         !(node.growth && (*node.growth > bound || *node.growth < -bound));
}

// Depth first, children in array order, each child's allocation checked
// against what its elder siblings leave of the parent just before it is
// walked; without recursion, since a fixture may nest deeply.
class TreeWalk {
 public:
  Status run(const kit::TreeNode& top) {
    if (!enter(top, std::nullopt, 0)) return Fail(kTreeData);
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next == frame.node->children.size()) {
        frames_.pop_back();
        continue;
      }
      const kit::TreeNode& child = frame.node->children[frame.next++];
      // frame.sum never exceeds the parent's allocation, so the subtraction cannot wrap, whereas
      // adding an unchecked child size to the sum could. With a parent of 100 and a first child of
      // 60, a second child may take 40 but not 41.
      if (child.alloc > frame.node->alloc - frame.sum) return Fail(kChildAlloc);
      frame.sum += child.alloc;
      // enter may grow frames_, so frame's fields are copied first.
      const std::string parent = frame.id;
      const int depth = frame.depth + 1;
      if (!enter(child, parent, depth)) return Fail(kTreeData);
    }
    return {};
  }

 private:
  struct Frame {
    const kit::TreeNode* node;
    std::string id;
    int depth;
    std::size_t next = 0;
    std::uint64_t sum = 0;
  };

  bool enter(const kit::TreeNode& node,
             const std::optional<std::string>& parent, int depth) {
    std::string id = kit::VTree::serveID(node, parent);
    // Ids stay in seen_ after a frame is popped, so they must be unique across the whole tree, and
    // the set's size is the number of nodes entered so far.
    if (depth > kFixtureDepth || seen_.size() >= kFixtureNodes ||
        !seen_.insert(id).second || !SizesInRange(node)) {
      return false;
    }
    frames_.push_back({&node, std::move(id), depth});
    return true;
  }

  std::unordered_set<std::string> seen_;
  std::vector<Frame> frames_;
};

}  // namespace

Status validate(const Fixture& fixture) {
  const auto tooLarge = [](std::uint64_t v) { return v > kFixtureSizeBound; };
  if (tooLarge(fixture.avail) || tooLarge(fixture.capacity) ||
      (fixture.diskCapacity && tooLarge(*fixture.diskCapacity))) {
    return Fail("fixture disk size out of range");
  }
  return TreeWalk().run(fixture.node);
}

}  // namespace brevane::ui::Offscreen
