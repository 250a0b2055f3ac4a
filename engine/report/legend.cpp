/*
 * Prints a directory tree from the index as indented text, as a jsonNode tree or as a JSON stream.
 * All three ask Rows for at most n rows per directory and go deeper only through dir rows. The
 * text and stream printers keep a stack of half-printed directories; legendJSON recurses instead
 * and holds the whole result. The stream writes the members dirNode fills in, so both JSON forms
 * have the same content.
 */
#include "report/legend.h"

#include <fmt/format.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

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

// Prints the rows of node at level, expanding dir rows below depth. A
// stack of the rows still to print replaces recursion, so that a chain of
// folders of any depth needs no deeper call stack.
Status WriteLevel(std::FILE* out, const DirSource& index, bvx::NodeID node,
                  int depth, std::int64_t n) {
  struct level {
    std::vector<Row> rows;
    std::size_t next = 0;
  };
  std::vector<level> stack;
  auto open = [&](bvx::NodeID dir) -> Status {
    // The stack size is the number of levels already open, so depth 0 prints no rows, and a dir
    // row at the last level is printed but not expanded.
    if (static_cast<int>(stack.size()) >= depth) return {};
    auto rows = Rows(index, dir, n, 0);
    if (!rows) return std::unexpected(rows.error());
    stack.push_back({std::move(rows->Rows), 0});
    return {};
  };
  if (auto s = open(node); !s) return s;
  std::string line;
  while (!stack.empty()) {
    level& top = stack.back();
    if (top.next == top.rows.size()) {
      stack.pop_back();
      continue;
    }
    // Moved out before open can run: its push_back may reallocate the stack and leave top
    // dangling.
    const Row row = std::move(top.rows[top.next++]);
    // The first level has a stack of size 1 and no indent; the third gets 4 blanks.
    line.assign(2 * (stack.size() - 1), ' ');
    fmt::format_to(std::back_inserter(line), "{:>10}  {}\n",
                   cli::human(row.Alloc), rowLabel(row));
    if (auto s = Write(out, line); !s) return s;
    if (row.Kind == kDir) {
      if (auto s = open(row.Node); !s) return s;
    }
  }
  return {};
}

// A dir node's own members (all but "children"), as legendJSON gives them.
Result<jsonNode> dirNode(const DirSource& index, bvx::NodeID node) {
  auto dir = index.Node(node);
  if (!dir) return std::unexpected(dir.error());
  jsonNode out;
  out.name = cli::encodeName(bvx::AsText(dir->Name));
  out.kind = std::string(kDir);
  out.alloc = dir->Sub.Alloc;
  out.logical = dir->Sub.Logical;
  out.naive = dir->SubNaive;
  out.exclusive = dir->SubExclusive;
  out.files = dir->Sub.Files;
  // Taken as it is, unlike in rowJSON: this count leaves out the directory itself, while a row's
  // count includes it.
  out.dirs = dir->Sub.Dirs;
  out.flags = FlagNames(dir->Flags);
  return out;
}

}  // namespace

Status legendJSON(const bvx::Index& index, bvx::NodeID node, int depth,
                  std::int64_t n, jsonNode* out) {
  *out = jsonNode{};
  auto head = dirNode(IndexSource(index), node);
  if (!head) return std::unexpected(head.error());
  *out = std::move(*head);
  if (depth <= 0) return {};
  auto rows = Rows(index, node, n, 0);
  if (!rows) return std::unexpected(rows.error());
  for (const Row& row : rows->Rows) {
    if (row.Kind == kDir) {
      jsonNode child;
      Status s = legendJSON(index, row.Node, depth - 1, n, &child);
      // The child is attached before its status is looked at, so that after an error *out still
      // holds the part built below it.
      out->children.push_back(std::move(child));
      if (!s) return s;
    } else {
      out->children.push_back(rowJSON(row));
    }
  }
  return {};
}

Status streamLegendJSON(cli::JSONStream& out, const bvx::Index& index,
                        bvx::NodeID node, int depth, std::int64_t n) {
  return streamLegendJSON(out, IndexSource(index), node, depth, n);
}

Status streamLegendJSON(cli::JSONStream& out, const DirSource& index,
                        bvx::NodeID node, int depth, std::int64_t n) {
  // One entry per dir node whose children are being written.
  struct level {
    std::vector<Row> rows;
    std::size_t next = 0;
    int depth = 0;  // left for the children of this node
  };
  std::vector<level> stack;
  // Opens a dir node's object and writes its own members; a node with rows
  // to show leaves its "children" array open on the stack.
  auto open = [&](bvx::NodeID dir, int left) -> Status {
    // The node and its rows are both read before anything is written, so an index error never
    // leaves this node's object half written.
    auto head = dirNode(index, dir);
    if (!head) return std::unexpected(head.error());
    std::vector<Row> rows;
    if (left > 0) {
      auto got = Rows(index, dir, n, 0);
      if (!got) return std::unexpected(got.error());
      rows = std::move(got->Rows);
    }
    out.BeginObject();
    const nlohmann::ordered_json members = ToJSON(*head);
    for (const auto& [key, value] : members.items()) {
      out.Key(key);
      out.Value(value);
    }
    // No "children" key for an empty list, as in to_json; otherwise the stream would differ from
    // the built tree.
    if (rows.empty()) {
      out.End();
      return {};
    }
    out.Key("children");
    out.BeginArray();
    // The level stores what is left for its children. With depth 2 the root's level holds 1, its
    // folders' levels hold 0, and folders below those are written without rows.
    stack.push_back({std::move(rows), 0, left - 1});
    return {};
  };
  if (auto s = open(node, depth); !s) return s;
  while (!stack.empty()) {
    level& top = stack.back();
    if (top.next == top.rows.size()) {
      out.End();  // children
      out.End();  // the node
      stack.pop_back();
      continue;
    }
    const Row& row = top.rows[top.next++];
    if (row.Kind == kDir) {
      // Both arguments are passed by value, so the push_back inside open cannot invalidate them;
      // row and top must not be used after it.
      if (auto s = open(row.Node, top.depth); !s) return s;
    } else {
      out.Value(ToJSON(rowJSON(row)));
    }
  }
  // The single writing calls are not checked; the stream's error is asked for once, here.
  return out.Err();
}

Status writeLegend(std::FILE* out, const bvx::Index& index, int depth,
                   std::int64_t n) {
  return writeLegend(out, IndexSource(index), depth, n);
}

Status writeLegend(std::FILE* out, const DirSource& index, int depth,
                   std::int64_t n) {
  // Node 0 is the root. Its size and path are read before the first write, so a failure there
  // prints nothing.
  auto root = index.Node(0);
  if (!root) return std::unexpected(root.error());
  const std::uint64_t alloc = root->Sub.Alloc;
  auto path = index.RootPath();
  if (!path) return std::unexpected(path.error());
  const std::string line =
      fmt::format("{}  {}\n", cli::displayName(*path), cli::human(alloc));
  if (auto s = Write(out, line); !s) return s;
  if (auto s = WriteLevel(out, index, 0, depth, n); !s) return s;
  // Short output may still sit in the stdio buffer, so a full disk can show up only at this flush.
  if (std::fflush(out) != 0) return FailErrno(errno, "write output");
  return {};
}

}  // namespace brevane::report
