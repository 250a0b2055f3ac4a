/*
 * Relates paths to scanned roots by whole path components. Outermost and Covering both rest on
 * Within, while NodePath spells out an index node's path below its root.
 */
#include "report/roots.h"

#include <algorithm>
#include <set>

namespace brevane::report {

bool Within(std::string_view path, std::string_view dir) {
  // "/" already ends in the slash that the general test looks for after dir.
  if (dir == "/") return path.starts_with('/');
  if (path == dir) return true;
  // The slash check keeps "/a/bc" out of "/a/b".
  return path.size() > dir.size() && path.starts_with(dir) &&
         path[dir.size()] == '/';
}

RootSplit Outermost(std::span<const store::Entry> entries) {
  std::vector<const store::Entry*> kept;
  std::set<std::string_view> seen;
  for (const store::Entry& e : entries) {
    // The first entry for a root wins; later ones are dropped from both lists.
    if (seen.insert(e.Root).second) kept.push_back(&e);
  }
  RootSplit out;
  for (const store::Entry* e : kept) {
    const bool nested =
        std::ranges::any_of(kept, [&](const store::Entry* other) {
          return other->Root != e->Root && Within(e->Root, other->Root);
        });
    (nested ? out.Nested : out.Outer).push_back(*e);
  }
  return out;
}

Result<std::string> NodePath(const bvx::Index& index, std::string_view root,
                             bvx::NodeID node) {
  std::vector<bvx::NodeID> chain = index.Ancestors(node);
  if (chain.empty()) return Fail("bvx: node has no path to the root");
  std::string path(root);
  // Starts at 1 because root stands in for the chain's first node.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    auto dir = index.Node(chain[i]);
    if (!dir) return std::unexpected(dir.error());
    while (path.ends_with('/')) path.pop_back();
    path += '/';
    path += bvx::AsText(dir->Name);
  }
  return path;
}

// The longest covering root wins, null if there is none. The pointer refers into roots.
const Root* Covering(std::span<const Root> roots, std::string_view path) {
  const Root* best = nullptr;
  for (const Root& r : roots) {
    if (Within(path, r.Path) &&
        (best == nullptr || r.Path.size() > best->Path.size())) {
      best = &r;
    }
  }
  return best;
}

}  // namespace brevane::report
