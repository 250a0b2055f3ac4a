// Which saved indexes make the top of the indexed space, and paths inside
// them. Paths here are byte strings compared exactly, never cleaned: the
// store keeps roots in canonical form, so equal places have equal texts.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bvx/reader.h"
#include "bvx/types.h"
#include "errors/error.h"
#include "store/store.h"

namespace brevane::report {

// An open index as the reports see it. The index is borrowed: whoever
// opened it closes it.
struct Root {
  const bvx::Index* Index = nullptr;
  std::string Path;      // the root path
  bvx::NodeID Node = 0;  // the root's node in the index (0 as opened)
};

// The path equals dir or lies below it. "/" holds every non-empty absolute
// path; any other dir ending in "/" holds only itself.
bool Within(std::string_view path, std::string_view dir);

// The entries split into the tops of the indexed space and the roots
// nested inside one of them, each in input order.
struct RootSplit {
  std::vector<store::Entry> Outer;
  std::vector<store::Entry> Nested;
};

// Keeps the first entry of each root (with the store's newest-first list,
// the newest index of the root), then sorts the kept ones into outer and
// nested: an entry is nested when its root lies within another kept root.
RootSplit Outermost(std::span<const store::Entry> entries);

// The absolute path of a node: the root path, then the names of the
// node's ancestors below the root. Fails with "bvx: node has no path to
// the root" when the ancestors cannot be found; a record error is passed
// up unchanged.
Result<std::string> NodePath(const bvx::Index& index, std::string_view root,
                             bvx::NodeID node);

// The root among roots that covers the path most closely: the longest root
// path within which the path lies, the first of equally long ones. Null
// when none covers it.
const Root* Covering(std::span<const Root> roots, std::string_view path);

}  // namespace brevane::report
