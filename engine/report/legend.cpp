#include "report/legend.h"

#include <fmt/format.h>

#include <cerrno>
#include <string>

#include "bvx/format.h"
#include "cli/names.h"
#include "cli/sizes.h"

namespace brevane::report {
namespace {

Status Write(std::FILE* out, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    return FailErrno(errno, "write output");
  }
  return {};
}

// Prints the rows of node at level, expanding dir rows below depth.
Status WriteLevel(std::FILE* out, const bvx::Index& index, bvx::NodeID node,
                  int level, int depth, std::int64_t n) {
  if (level >= depth) return {};
  auto rows = Rows(index, node, n, 0);
  if (!rows) return std::unexpected(rows.error());
  const std::string indent(2 * static_cast<std::size_t>(level), ' ');
  for (const Row& row : rows->Rows) {
    const std::string line = fmt::format("{}{:>10}  {}\n", indent,
                                         cli::human(row.Alloc), rowLabel(row));
    if (auto s = Write(out, line); !s) return s;
    if (row.Kind == kDir) {
      if (auto s = WriteLevel(out, index, row.Node, level + 1, depth, n); !s) {
        return s;
      }
    }
  }
  return {};
}

}  // namespace

Status legendJSON(const bvx::Index& index, bvx::NodeID node, int depth,
                  std::int64_t n, jsonNode* out) {
  *out = jsonNode{};
  auto dir = index.Node(node);
  if (!dir) return std::unexpected(dir.error());
  out->name = cli::encodeName(bvx::AsText(dir->Name));
  out->kind = std::string(kDir);
  out->alloc = dir->Sub.Alloc;
  out->logical = dir->Sub.Logical;
  out->naive = dir->SubNaive;
  out->exclusive = dir->SubExclusive;
  out->files = dir->Sub.Files;
  out->dirs = dir->Sub.Dirs;
  out->flags = FlagNames(dir->Flags);
  if (depth <= 0) return {};
  auto rows = Rows(index, node, n, 0);
  if (!rows) return std::unexpected(rows.error());
  for (const Row& row : rows->Rows) {
    if (row.Kind == kDir) {
      jsonNode child;
      Status s = legendJSON(index, row.Node, depth - 1, n, &child);
      out->children.push_back(std::move(child));
      if (!s) return s;
    } else {
      out->children.push_back(rowJSON(row));
    }
  }
  return {};
}

Status writeLegend(std::FILE* out, const bvx::Index& index, int depth,
                   std::int64_t n) {
  auto root = index.Node(0);
  if (!root) return std::unexpected(root.error());
  // A copy of the root path: the mapping's view is not read unguarded.
  auto meta = index.Meta();
  if (!meta) return std::unexpected(meta.error());
  const std::string line = fmt::format("{}  {}\n", cli::displayName(meta->Root),
                                       cli::human(root->Sub.Alloc));
  if (auto s = Write(out, line); !s) return s;
  if (auto s = WriteLevel(out, index, 0, 0, depth, n); !s) return s;
  if (std::fflush(out) != 0) return FailErrno(errno, "write output");
  return {};
}

}  // namespace brevane::report
