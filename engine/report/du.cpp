#include "report/du.h"

#include <fmt/format.h>

#include "bvx/format.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "report/json_node.h"

namespace brevane::report {
namespace {

void Sized(nlohmann::json& obj, const std::string& key, std::uint64_t bytes) {
  obj[key] = bytes;
  obj[key + "_h"] = cli::human(bytes);
}

std::string Text(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>()
                                            : std::string();
}

}  // namespace

nlohmann::json duRow(const Row& row) {
  const jsonNode leaf = rowJSON(row);
  nlohmann::json out;
  out["name"] = leaf.name;
  out["kind"] = leaf.kind;
  out["files"] = row.Files;
  Sized(out, "attributed", row.Alloc);
  Sized(out, "naive", row.Naive);
  Sized(out, "exclusive", row.Exclusive);
  if (row.Kind == kDir) out["dirs"] = row.Dirs > 0 ? row.Dirs - 1 : 0;
  if (row.Kind == kRest) {
    out["dirs"] = row.Dirs;
    out["items"] = row.Merged;
  }
  if (leaf.shared) out["shared"] = true;
  return out;
}

Result<nlohmann::json> duTree(const bvx::Index& index, bvx::NodeID node,
                              int depth, std::int64_t top,
                              const bvx::Dir& dir) {
  nlohmann::json out;
  out["name"] = cli::encodeName(bvx::AsText(dir.Name));
  out["kind"] = "dir";
  out["files"] = dir.Sub.Files;
  out["dirs"] = dir.Sub.Dirs;
  Sized(out, "attributed", dir.Sub.Alloc);
  Sized(out, "naive", dir.SubNaive);
  Sized(out, "exclusive", dir.SubExclusive);
  if (auto names = FlagNames(dir.Flags); !names.empty()) out["flags"] = names;
  if (depth <= 0) return out;

  auto rows = Rows(index, node, top, 0);
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const Row& row : rows->Rows) {
    if (row.Kind != kDir) {
      list.push_back(duRow(row));
      continue;
    }
    auto child = index.Node(row.Node);
    if (!child) return std::unexpected(child.error());
    auto sub = duTree(index, row.Node, depth - 1, top, *child);
    if (!sub) return std::unexpected(sub.error());
    list.push_back(std::move(*sub));
  }
  out["rows"] = std::move(list);
  Sized(out, "shared_among_rows", dir.ExclHere);
  return out;
}

std::string printDuRows(const nlohmann::json& node, int depth) {
  std::string text;
  auto rows = node.find("rows");
  if (rows == node.end() || !rows->is_array()) return text;
  const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
  for (const nlohmann::json& row : *rows) {
    const nlohmann::json& name = row["name"];
    std::string shown =
        name.is_string() ? name.get<std::string>() : "(non-UTF-8 name)";
    if (Text(row, "kind") == "dir") shown += "/";
    text += fmt::format("{:>12} {:>12} {:>12}  {}{}\n",
                        Text(row, "attributed_h"), Text(row, "naive_h"),
                        Text(row, "exclusive_h"), indent, shown);
    text += printDuRows(row, depth + 1);
  }
  auto shared = node.find("shared_among_rows");
  if (!rows->empty() && shared != node.end() && shared->is_number() &&
      shared->get<std::uint64_t>() != 0) {
    text += fmt::format("{:>12} {:>12} {:>12}  {}shared among these rows\n", "",
                        "", Text(node, "shared_among_rows_h"), indent);
  }
  return text;
}

}  // namespace brevane::report
