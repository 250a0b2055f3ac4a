// The breakdown of one directory of a saved index, as every report shows
// it: the largest child directories, the large files, one row for the
// other files, one for the blocks the directory itself holds, and one that
// gathers whatever the row count or the size floor cut off.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bvx/reader.h"
#include "bvx/types.h"
#include "errors/error.h"
#include "report/dir_source.h"

namespace brevane::report {

// The kinds of row, as text (they sort as text too).
using RowKind = std::string_view;
inline constexpr RowKind kDir = "dir";
inline constexpr RowKind kFile = "file";
inline constexpr RowKind kOther = "other";
inline constexpr RowKind kSelf = "self";
inline constexpr RowKind kRest = "rest";

struct Row {
  RowKind Kind = kDir;
  std::string Name;  // bytes as stored; empty for other, self and rest
  bvx::NodeID Node = bvx::kNoNode;  // the child's node, for dir rows only
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  std::uint64_t Files = 0;
  std::uint64_t Dirs = 0;   // a dir row counts the child itself too
  std::uint64_t Flags = 0;  // the child's directory or the file's flags
  std::int64_t Merged = 0;  // rest only: children and rows gathered
};

// Large-file flags.
inline constexpr std::uint64_t kFileShared = 0x1;
inline constexpr std::uint64_t kFileClone = 0x2;
inline constexpr std::uint64_t kFileHardLink = 0x4;

// The directory flags that have names, in the order they are listed.
inline constexpr std::array<std::pair<std::uint64_t, std::string_view>, 7>
    dirFlagNames{{{bvx::kFlagInaccessible, "inaccessible"},
                  {bvx::kFlagIncomplete, "incomplete"},
                  {bvx::kFlagMountPoint, "mountpoint"},
                  {bvx::kFlagChanged, "changed"},
                  {bvx::kFlagExclusiveApprox, "exclusive_approx"},
                  {bvx::kFlagLargeIncomplete, "large_incomplete"},
                  {bvx::kFlagExcluded, "excluded"}}};

// The names of the set flags that dirFlagNames knows, in its order.
std::vector<std::string> FlagNames(std::uint64_t flags);

// The rows of a directory and its own record. At most n rows (a negative
// n counts as 0) of at least min bytes are kept, largest first (equal
// sizes by name bytes, then kind); a child folder whose size is unknown
// (bvx::kFlagsSizeUnknown) counts as at least min bytes. Every other child,
// file, other-files or own-blocks row is summed into one "rest" row, appended
// last when it gathered anything. A record or child-list error is returned
// unchanged.
struct DirRows {
  std::vector<Row> Rows;
  bvx::Dir Dir;  // its name is a view into the index
};
Result<DirRows> Rows(const bvx::Index& index, bvx::NodeID node, std::int64_t n,
                     std::uint64_t min);
// The same, also handing out the records of the child directories that got
// a row (node id and record, names viewing the index), so a caller that
// descends into them need not read them again.
using ChildRecords = std::vector<std::pair<bvx::NodeID, bvx::Dir>>;
Result<DirRows> Rows(const bvx::Index& index, bvx::NodeID node, std::int64_t n,
                     std::uint64_t min, ChildRecords* listed);
// The same from any source; the record's views last as the source's Node
// promises.
Result<DirRows> Rows(const DirSource& source, bvx::NodeID node, std::int64_t n,
                     std::uint64_t min);

// The row's one-line text label: "name/" for a directory, the file name
// (with " *" when shared), "other files (N files)", "(this directory)",
// "smaller objects… (N items)". Names that are not plain text are quoted.
std::string rowLabel(const Row& row);

}  // namespace brevane::report
