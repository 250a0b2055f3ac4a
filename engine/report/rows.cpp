/*
 * Breaks one directory down into sorted rows with two cuts. RowsOf walks the children, turns up to
 * n of them into rows and sums the others; then it adds rows for the large files, the other files
 * and the directory's own blocks, sorts them together and cuts again at n. What falls out of
 * either cut lands in the same rest row, so its bytes stay in the sum. The Rows overloads only
 * pick the source, while FlagNames and rowLabel turn results into text.
 */
#include "report/rows.h"

#include <algorithm>

#include "bvx/format.h"
#include "cli/names.h"

namespace brevane::report {
namespace {

Row DirRow(bvx::NodeID id, const bvx::Dir& child) {
  Row r;
  r.Kind = kDir;
  r.Name = std::string(bvx::AsText(child.Name));
  r.Node = id;
  r.Alloc = child.Sub.Alloc;
  r.Logical = child.Sub.Logical;
  r.Naive = child.SubNaive;
  r.Exclusive = child.SubExclusive;
  r.Files = child.Sub.Files;
  // Sub.Dirs counts what lies below the child, so a folder without subfolders gives 1 here, for
  // itself.
  r.Dirs = child.Sub.Dirs + 1;
  r.Flags = child.Flags;
  return r;
}

Row FileRow(const bvx::LargeFile& f) {
  Row r;
  r.Kind = kFile;
  r.Name = std::string(bvx::AsText(f.Name));
  r.Alloc = f.Alloc;
  r.Logical = f.Logical;
  r.Naive = f.Naive;
  r.Exclusive = f.Exclusive;
  r.Files = 1;
  r.Flags = f.Flags;
  return r;
}

// Whether a row clears the size floor. A folder the scan could not read
// whole has no known size, so it is never small: it keeps its row, which
// says it was not read, whatever bytes it shows.
bool ClearsFloor(std::uint64_t alloc, std::uint64_t dir_flags,
                 std::uint64_t min) {
  return alloc >= min || (dir_flags & bvx::kFlagsSizeUnknown) != 0;
}

// Flags and Node are left alone, as the sum stands for no single object.
void AddInto(Row& rest, const Row& r) {
  rest.Alloc += r.Alloc;
  rest.Logical += r.Logical;
  rest.Naive += r.Naive;
  rest.Exclusive += r.Exclusive;
  rest.Files += r.Files;
  rest.Dirs += r.Dirs;
  rest.Merged += 1;
}

std::string Counted(std::uint64_t n, std::string_view one,
                    std::string_view many) {
  if (n == 1) return "1 " + std::string(one);
  return std::to_string(n) + " " + std::string(many);
}

// One pass over the child run: the first n children of at least min
// bytes get rows, the others are summed (as Index::Children does), and
// no child record is decoded twice.
Result<DirRows> RowsOf(const DirSource& source, bvx::NodeID node,
                       std::int64_t n, std::uint64_t min,
                       ChildRecords* listed) {
  auto dir = source.Node(node);
  if (!dir) return std::unexpected(dir.error());
  n = std::max<std::int64_t>(n, 0);
  std::vector<Row> rows;
  bvx::Remainder left;
  std::int64_t kept = 0;
  if (listed != nullptr) listed->clear();
  // A caller that keeps the records gets them whole; the rows themselves
  // need only each child's own figures.
  auto visit = [&](const bvx::VisitFn& fn) {
    return listed != nullptr ? source.VisitChildren(node, fn)
                             : source.VisitChildTotals(node, fn);
  };
  auto visited = visit([&](bvx::NodeID id, const bvx::Dir& c) {
    // Stopping at n children relies on the run coming largest first: at most n rows survive the
    // final cut, and a later child could not outrank those already kept. A child below the floor
    // uses up no place.
    if (kept < n && ClearsFloor(c.Sub.Alloc, c.Flags, min)) {
      ++kept;
      rows.push_back(DirRow(id, c));
      if (listed != nullptr) listed->emplace_back(id, c);
    } else {
      left.Alloc += c.Sub.Alloc;
      left.Logical += c.Sub.Logical;
      left.Dirs += c.Sub.Dirs + 1;
      left.Files += c.Sub.Files;
      left.Naive += c.SubNaive;
      left.Exclusive += c.SubExclusive;
    }
    return true;
  });
  if (!visited) return std::unexpected(visited.error());
  rows.reserve(rows.size() + dir->Large.size() + 2);
  // The parent's record is read again after the visit, so a source must keep its names valid while
  // it hands out children. FileRow copies them.
  for (const bvx::LargeFile& f : dir->Large) rows.push_back(FileRow(f));
  const bvx::FileTotals& other = dir->OtherFiles;
  if (other.Count != 0 || other.Alloc != 0) {
    Row r;
    r.Kind = kOther;
    r.Alloc = other.Alloc;
    r.Logical = other.Logical;
    r.Naive = other.Naive;
    r.Exclusive = other.Exclusive;
    r.Files = other.Count;
    rows.push_back(r);
  }
  if (dir->OwnAlloc != 0) {
    Row r;
    r.Kind = kSelf;
    r.Alloc = r.Naive = r.Exclusive = dir->OwnAlloc;
    rows.push_back(r);
  }
  std::ranges::stable_sort(rows, [](const Row& a, const Row& b) {
    if (a.Alloc != b.Alloc) return a.Alloc > b.Alloc;
    if (a.Name != b.Name) return a.Name < b.Name;
    return a.Kind < b.Kind;
  });

  Row rest;
  rest.Kind = kRest;
  rest.Alloc = left.Alloc;
  rest.Logical = left.Logical;
  rest.Naive = left.Naive;
  rest.Exclusive = left.Exclusive;
  rest.Files = left.Files;
  rest.Dirs = left.Dirs;
  // Starts with the children that got no row during the visit; AddInto then adds one per row cut
  // below. With 5 children, 3 of them kept, and 5 rows cut, it ends at 2 + 5 = 7.
  rest.Merged = static_cast<std::int64_t>(dir->ChildCount) - kept;

  DirRows out;
  out.Rows.reserve(rows.size() + 1);
  for (Row& r : rows) {
    // File flags have meanings of their own, so only a dir row brings its flags to the floor test.
    // The loop goes on past a small row because a smaller folder of unknown size may follow and
    // still keep its place.
    const std::uint64_t dir_flags = r.Kind == kDir ? r.Flags : 0;
    if (static_cast<std::int64_t>(out.Rows.size()) < n &&
        ClearsFloor(r.Alloc, dir_flags, min)) {
      out.Rows.push_back(std::move(r));
    } else {
      AddInto(rest, r);
    }
  }
  // Tests the count and not the bytes, so gathered zero-byte items still show. This row comes on
  // top of the n others: n = 0 gives one row, or none for an empty directory.
  if (rest.Merged > 0) out.Rows.push_back(std::move(rest));
  out.Dir = std::move(*dir);
  return out;
}

}  // namespace

std::vector<std::string> FlagNames(std::uint64_t flags) {
  std::vector<std::string> out;
  for (const auto& [mask, name] : dirFlagNames) {
    if (flags & mask) out.emplace_back(name);
  }
  return out;
}

Result<DirRows> Rows(const bvx::Index& index, bvx::NodeID node, std::int64_t n,
                     std::uint64_t min) {
  return Rows(index, node, n, min, nullptr);
}

// Only the index form hands out records, since their names view the index itself; a source such as
// ScanSource refills one buffer for each child it visits.
Result<DirRows> Rows(const bvx::Index& index, bvx::NodeID node, std::int64_t n,
                     std::uint64_t min, ChildRecords* listed) {
  return RowsOf(IndexSource(index), node, n, min, listed);
}

Result<DirRows> Rows(const DirSource& source, bvx::NodeID node, std::int64_t n,
                     std::uint64_t min) {
  return RowsOf(source, node, n, min, nullptr);
}

std::string rowLabel(const Row& row) {
  if (row.Kind == kDir) return cli::displayName(row.Name) + "/";
  if (row.Kind == kFile) {
    std::string label = cli::displayName(row.Name);
    if (row.Flags & kFileShared) label += " *";
    return label;
  }
  if (row.Kind == kRest) {
    return "smaller objects\u2026 (" +
           Counted(static_cast<std::uint64_t>(row.Merged), "item", "items") +
           ")";
  }
  if (row.Kind == kOther) {
    return "other files (" + Counted(row.Files, "file", "files") + ")";
  }
  if (row.Kind == kSelf) return "(this directory)";
  return "";
}

}  // namespace brevane::report
