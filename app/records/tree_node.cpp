/*
 * Decodes reply nodes into TreeNode, names them and counts them. A node's strict keys and its
 * lenient whole-drive facts are read in two passes over the same object, and only the first pass
 * decides the returned status.
 */
#include "app/records/tree_node.h"

#include <span>
#include <vector>

#include "app/records/place_key.h"

namespace brevane::kit {

std::string TreeNode::id() const {
  if (handle) return *handle;
  return placeKey(kind, name.bytes());
}

std::size_t CountNodes(const TreeNode& top) {
  // Whole lists of children are counted at once and only those with
  // children of their own are kept to visit: stacking every node was most
  // of the count of a large reply.
  std::size_t count = 1;
  // The spans point into the tree itself, so top must stay unchanged while this runs.
  std::vector<std::span<const TreeNode>> lists;
  if (!top.children.empty()) lists.emplace_back(top.children);
  while (!lists.empty()) {
    const std::span<const TreeNode> kids = lists.back();
    lists.pop_back();
    // Lists are counted when taken off the stack: a top with 3 children, one of which has 2, gives
    // 1 + 3 + 2 = 6.
    count += kids.size();
    for (const TreeNode& kid : kids) {
      if (!kid.children.empty()) lists.emplace_back(kid.children);
    }
  }
  return count;
}

Status Decode(const Json& value, TreeNode& out) {
  if (Status s = ExpectObject(value); !s) return s;
  // Clears a reused node. DecodeDiskFacts writes the box only when it found a fact, so older facts
  // would otherwise survive.
  out = TreeNode{};
  // Held apart because their fallback is alloc, which is not known until the chain has run.
  std::optional<std::uint64_t> naive;
  std::optional<std::uint64_t> exclusive;
  Fields f(value);
  f.strict("h", out.handle)
      .required("name", out.name)
      .strictOr("kind", out.kind)
      .required("alloc", out.alloc)
      .strictOr("logical", out.logical)
      .strict("naive", naive)
      .strict("exclusive", exclusive)
      .strict("files", out.files)
      .strict("dirs", out.dirs)
      .strict("items", out.items)
      .strict("shared", out.sharedFlag)
      .strict("flags", out.flags)
      .strict("growth", out.growth)
      .strict("growth_approx", out.growthApprox)
      .strict("growth_unsure", out.growthUnsure)
      .strict("fid", out.fid)
      .strict("crtime", out.crtime)
      .strictOr("children", out.children);
  // Returns no status, so a bad fact cannot fail the node.
  DecodeDiskFacts(value, out);
  // With alloc 4096 and no "naive" key this gives 4096, while a sent 0 stays 0.
  out.naive = naive.value_or(out.alloc);
  out.exclusive = exclusive.value_or(out.alloc);
  return f.status();
}

void DecodeDiskFacts(const Json& object, TreeNode& out) {
  TreeNode::DiskFacts facts;
  Fields(object)
      .lenient("path", facts.path)
      .lenient("inside", facts.inside)
      .lenient("index", facts.index)
      .lenient("includes", facts.includes)
      .lenient("volume_name", facts.volumeName)
      .lenient("capacity", facts.capacity);
  // A node without the facts keeps its box empty: no allocation.
  if (facts != TreeNode::DiskFacts{}) out.disk.edit() = std::move(facts);
}

Status Decode(const Json& value, TreeNode::IndexAge& out) {
  if (Status s = ExpectObject(value); !s) return s;
  // An index without "created" fails here, but DecodeDiskFacts reads "index" leniently, so the
  // node loses only that fact.
  return Fields(value)
      .required("created", out.created)
      .strict("created_age_s", out.createdAgeS)
      .strict("stale", out.stale)
      .strict("stale_after_s", out.staleAfterS)
      .status();
}

Status Decode(const Json& value, TreeNode::Includes& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value).strict("snapshots", out.snapshots).status();
}

Status Decode(const Json& value, Ancestor& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value).required("h", out.h).required("name", out.name).status();
}

}  // namespace brevane::kit
