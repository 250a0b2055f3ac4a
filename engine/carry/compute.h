// What a new index of a root carries over for the folders it did not read,
// and what an index measured of given folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bvx/reader.h"
#include "carry/entry.h"
#include "errors/error.h"

namespace brevane::carry {

// Why a folder (its path and index flags) is carried, or empty text when
// it is not.
using ReasonFn =
    std::function<std::string(const std::string& path, std::uint64_t flags)>;

// Subfolders listed below a carried or measured folder: at least this
// large, at most kMaxChildren per folder, two levels deep.
inline constexpr std::uint64_t kChildMinAlloc = 256ull << 20;
inline constexpr std::int64_t kMaxChildren = 64;
inline constexpr int kChildDepth = 2;

// The index's creation time and root path.
Time CreatedAt(const bvx::Index& index);
std::string RootPath(const bvx::Index& index);

// Some folder strictly between the root and node (both left out) that
// reads and was not read by the scan (inaccessible or excluded). A node
// that fails to read does not count.
bool hasUnreadAncestor(const bvx::Index& index, bvx::NodeID node);

struct NodePath {
  std::string path;                     // absolute
  std::vector<std::string> components;  // names below the root
};
// The node's absolute path below root ("/" gives "/Users", never
// "//Users").
Result<NodePath> pathOf(const bvx::Index& index, const std::string& root,
                        bvx::NodeID node);

// The large subfolders of node (largest first, each followed by its own),
// down to depth levels; a failure lists none.
std::vector<Entry> children(const bvx::Index& index, bvx::NodeID node,
                            const std::string& path, Time measured,
                            const std::string& reason, int depth);

// The carried entries of the new index: for each topmost folder it did not
// read and the reason function names, the previous index's sizes when it
// read the folder, else those of whichever of the previous carried list and
// the last-known list measured it later. Sorted by path. unread, when
// given, holds the ids of fresh's folders flagged bvx::kFlagsUnread but the
// root, ascending, as the index's writer saw them: fresh is then not read
// whole to find them.
Result<std::vector<Entry>> Compute(
    const bvx::Index& fresh, const bvx::Index* previous,
    const std::vector<Entry>& carried, const std::vector<Entry>& known,
    const ReasonFn& reason, const std::vector<bvx::NodeID>* unread = nullptr);

// The sizes the index measured of each path (a top entry followed by its
// large subfolders); paths outside the index, not found, unread or empty
// are skipped.
std::vector<Entry> Measure(const bvx::Index& index,
                           const std::vector<std::string>& paths);

// Whether Measure of an index of root has anything to measure for paths:
// one of them is the root or lies under it.
bool MeasuresAny(const std::string& root,
                 const std::vector<std::string>& paths);

}  // namespace brevane::carry
