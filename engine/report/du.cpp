/*
 * Prints the disk use of a directory and what lies below it, as nested JSON or as indented text.
 * Both printers walk depth-first with a stack of RowsLeft in place of recursion, so only the rows
 * of the directories now open are held. A directory row is opened through its own node, while
 * other rows are printed from the row itself. The text form is written in pieces, so an error can
 * follow output already written.
 */
#include "report/du.h"

#include <fmt/format.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bvx/format.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "report/json_node.h"

namespace brevane::report {
namespace {

constexpr std::string_view kRows = "rows";
constexpr std::size_t kTextBuffer = 1 << 16;

// Stores the number and its readable form side by side, as in "naive" and "naive_h".
void Sized(nlohmann::json& obj, const std::string& key, std::uint64_t bytes) {
  obj[key] = bytes;
  obj[key + "_h"] = cli::human(bytes);
}

// A directory node's members but its rows.
nlohmann::json dirHead(const bvx::Dir& dir) {
  nlohmann::json out;
  out["name"] = cli::encodeName(bvx::AsText(dir.Name));
  out["kind"] = "dir";
  out["files"] = dir.Sub.Files;
  out["dirs"] = dir.Sub.Dirs;
  Sized(out, "attributed", dir.Sub.Alloc);
  Sized(out, "naive", dir.SubNaive);
  Sized(out, "exclusive", dir.SubExclusive);
  if (auto names = FlagNames(dir.Flags); !names.empty()) out["flags"] = names;
  return out;
}

std::string shownName(const nlohmann::json& name, bool dir) {
  // Asking a JSON value that is not a string for one would throw, so such a name is shown as a
  // fixed text.
  std::string shown =
      name.is_string() ? name.get<std::string>() : "(non-UTF-8 name)";
  if (dir) shown += "/";
  return shown;
}

// The rows of one directory being printed, and what follows them.
struct RowsLeft {
  std::vector<Row> rows;
  std::size_t next = 0;
  int left = 0;              // depth left for the rows' own rows
  std::uint64_t shared = 0;  // shared_among_rows of the directory
  nlohmann::json tail;       // members after "rows", in sorted order
};

Result<std::vector<Row>> rowsOf(const bvx::Index& index, bvx::NodeID node,
                                std::int64_t top) {
  auto rows = Rows(index, node, top, 0);
  if (!rows) return std::unexpected(rows.error());
  return std::move(rows->Rows);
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
  // One is taken off the row's count, so 5 gives 4, and 0 stays 0 instead of going below.
  // streamDuJSON opens directories itself and never gets here with one.
  if (row.Kind == kDir) out["dirs"] = row.Dirs > 0 ? row.Dirs - 1 : 0;
  if (row.Kind == kRest) {
    out["dirs"] = row.Dirs;
    out["items"] = row.Merged;
  }
  if (leaf.shared) out["shared"] = true;
  return out;
}

// Keeps each object's keys in sorted order although the rows are streamed: members that sort
// before "rows" are written at once, later ones wait in tail. A depth of 0 writes the node without
// "rows"; 1 adds its rows, with directories among them shown without their own.
Status streamDuJSON(cli::JSONStream& out, const bvx::Index& index,
                    bvx::NodeID node, int depth, std::int64_t top,
                    const nlohmann::json& extra) {
  std::vector<RowsLeft> stack;
  // Opens the node's object and writes its members up to "rows"; a node
  // with rows leaves them open on the stack.
  auto open = [&](bvx::NodeID id, int left,
                  const nlohmann::json& more) -> Status {
    auto dir = index.Node(id);
    if (!dir) return std::unexpected(dir.error());
    nlohmann::json members = dirHead(*dir);
    // Only the starting node gets extra members, and one of the same name replaces the computed
    // value.
    for (const auto& [key, value] : more.items()) members[key] = value;
    RowsLeft next;
    if (left > 0) {
      auto rows = rowsOf(index, id, top);
      if (!rows) return std::unexpected(rows.error());
      next.rows = std::move(*rows);
      next.left = left - 1;
      Sized(members, "shared_among_rows", dir->ExclHere);
    }
    // Both index reads are done by now, so a failed one leaves no half-written object for this
    // node.
    out.BeginObject();
    for (const auto& [key, value] : members.items()) {
      // The keys come in byte order: "naive" sorts before "rows" and is written now,
      // "shared_among_rows" sorts after it and is put aside.
      if (left > 0 && key > kRows) {
        next.tail[key] = value;
        continue;
      }
      out.Key(key);
      out.Value(value);
    }
    if (left <= 0) {
      out.End();
      return {};
    }
    out.Key(kRows);
    out.BeginArray();
    stack.push_back(std::move(next));
    return {};
  };
  if (auto s = open(node, depth, extra); !s) return s;
  const nlohmann::json none = nlohmann::json::object();
  while (!stack.empty()) {
    RowsLeft& at = stack.back();
    if (at.next == at.rows.size()) {
      out.End();  // rows
      for (const auto& [key, value] : at.tail.items()) {
        out.Key(key);
        out.Value(value);
      }
      out.End();  // the node
      stack.pop_back();
      continue;
    }
    const Row& row = at.rows[at.next++];
    if (row.Kind == kDir) {
      // Opening a directory can grow the stack and move its elements, so at must not be used after
      // this call; the arguments are copied before that.
      if (auto s = open(row.Node, at.left, none); !s) return s;
    } else {
      out.Value(duRow(row));
    }
  }
  // The loop does not check the stream's writes; their failure is reported here.
  return out.Err();
}

// Writes attributed, naive and exclusive sizes, then the name. The starting node gets no line of
// its own, so a depth of 0 prints nothing, though the node is still read and can fail.
Status writeDuRows(std::FILE* out, const bvx::Index& index, bvx::NodeID node,
                   int depth, std::int64_t top) {
  std::string text;
  text.reserve(kTextBuffer);
  auto spill = [&](bool force) -> Status {
    // Text gathers until it reaches 64 KiB, which spares a write per line; force sends whatever is
    // left.
    if (text.empty() || (!force && text.size() < kTextBuffer)) return {};
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
    if (!ok) return FailErrno(errno, "write output");
    return {};
  };
  auto line = [&](std::string_view a, std::string_view n, std::string_view e,
                  std::size_t level, std::string_view name) {
    fmt::format_to(std::back_inserter(text), "{:>12} {:>12} {:>12}  ", a, n, e);
    text.append(2 * level, ' ');
    text += name;
    text += '\n';
  };
  std::vector<RowsLeft> stack;
  auto open = [&](bvx::NodeID id, int left, std::uint64_t shared) -> Status {
    // With no depth left nothing is pushed, and the directory's line stands without rows beneath
    // it.
    if (left <= 0) return {};
    auto rows = rowsOf(index, id, top);
    if (!rows) return std::unexpected(rows.error());
    stack.push_back({std::move(*rows), 0, left - 1, shared, {}});
    return {};
  };
  auto root = index.Node(node);
  if (!root) return std::unexpected(root.error());
  if (auto s = open(node, depth, root->ExclHere); !s) return s;
  while (!stack.empty()) {
    RowsLeft& at = stack.back();
    // Taken before open can push: the starting node's rows are at level 0, and each directory
    // entered adds two spaces.
    const std::size_t indent = stack.size() - 1;
    if (at.next == at.rows.size()) {
      // Reached once all rows, nested ones included, are out, so this line closes the directory at
      // the indent of its rows.
      if (!at.rows.empty() && at.shared != 0) {
        line("", "", cli::human(at.shared), indent, "shared among these rows");
      }
      stack.pop_back();
    } else if (const Row& row = at.rows[at.next++]; row.Kind != kDir) {
      line(cli::human(row.Alloc), cli::human(row.Naive),
           cli::human(row.Exclusive), indent,
           shownName(rowJSON(row).name, false));
    } else {
      auto dir = index.Node(row.Node);
      if (!dir) return std::unexpected(dir.error());
      // Written before open so that the directory stands above its rows.
      line(cli::human(dir->Sub.Alloc), cli::human(dir->SubNaive),
           cli::human(dir->SubExclusive), indent,
           shownName(cli::encodeName(bvx::AsText(dir->Name)), true));
      if (auto s = open(row.Node, at.left, dir->ExclHere); !s) return s;
    }
    if (auto s = spill(false); !s) return s;
  }
  // The last lines rarely fill the buffer, so without this forced write they would be lost.
  return spill(true);
}

}  // namespace brevane::report
