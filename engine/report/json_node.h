// The JSON form of a row or of a whole directory tree, shared by du, the
// scan command's output and the tree replies of serve.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/rows.h"

namespace brevane::report {

// Written with its keys in this order; files, dirs, items, shared, flags
// and children are left out when zero, false or empty.
struct jsonNode {
  nlohmann::json name;  // a text, or {"b64": ...} for names that are not
  std::string kind;
  std::uint64_t alloc = 0;
  std::uint64_t logical = 0;
  std::uint64_t naive = 0;
  std::uint64_t exclusive = 0;
  std::uint64_t files = 0;
  std::uint64_t dirs = 0;
  std::int64_t items = 0;
  bool shared = false;
  std::vector<std::string> flags;
  std::vector<jsonNode> children;
};

void to_json(nlohmann::ordered_json& out, const jsonNode& node);
nlohmann::ordered_json ToJSON(const jsonNode& node);

// One row as a leaf node. A dir row shows its child's own subtree count
// of directories (one less than the row's) and its flag names; a file row
// says whether it is a clone or a hard link; the other kinds carry their
// label without the count, and a rest row its number of items.
jsonNode rowJSON(const Row& row);

}  // namespace brevane::report
