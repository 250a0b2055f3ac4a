// The tree the whole-drive view is built from: the indexed roots, each with
// its finished row, grouped under "joiner" nodes for the folders that hold
// them, so the rows nest the way the folders do.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::serve {

struct DiskNode {
  std::optional<nlohmann::json> w;  // a root's finished row; none: a joiner
  std::string name;                 // a joiner's display name
  std::string path;                 // folder (joiner) or root path
  std::vector<DiskNode> kids;       // in the order they were added
  // A nested root: the path of the outer root it is listed after.
  std::string after;

  // The root's alloc, or the sum over the kids for a joiner.
  std::uint64_t alloc() const;
  // The kid joiner for path p, created (and appended) when missing.
  DiskNode& joiner(const std::string& p);
  // The kids, largest first, each nested root right after its outer root.
  // A nested root whose outer root is not among the kids stands on its own
  // so its bytes are still shown.
  std::vector<const DiskNode*> sorted() const;
  // The row object: a root's row, or a joiner with its children.
  nlohmann::json wire() const;
};

// The last element of a path ("/" for "/").
std::string lastElement(const std::string& path);

// The folders strictly between "/" and path, outermost first.
std::vector<std::string> diskAncestors(std::string_view path);

}  // namespace brevane::serve
