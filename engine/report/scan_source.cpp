/*
 * Serves directory records straight from a finished walk, numbered as an index would number them.
 * The constructor works out where each node's children start; ChildRun turns that into a range of
 * ids, and both visit methods step through it, building each record on demand.
 */
#include "report/scan_source.h"

#include <fmt/format.h>

#include <utility>

#include "scan/build.h"

namespace brevane::report {

ScanSource::ScanSource(const scan::IndexInput& in,
                       std::vector<tree::NodeID> order, std::string root)
    : in_(in), order_(std::move(order)), root_(std::move(root)) {
  first_.reserve(order_.size());
  // Id 0 is the root, so its children start at 1, and each later run starts where the one before
  // ended. If the root has 2 children and the first of them has 3, first_ begins 1, 3, 6.
  std::uint64_t next = 1;
  for (tree::NodeID id : order_) {
    first_.push_back(static_cast<std::uint32_t>(next));
    next += in_.tree->Direct(id).Dirs;
  }
}

Result<bvx::Dir> ScanSource::Node(bvx::NodeID id) const {
  if (id >= order_.size()) {
    return Fail(fmt::format("scan: node {} out of range", id));
  }
  return scan::Directory(in_, order_[id], nodeRows_);
}

Result<std::pair<std::uint64_t, std::uint64_t>> ScanSource::ChildRun(
    bvx::NodeID id) const {
  if (id >= order_.size()) {
    return Fail(fmt::format("scan: node {} out of range", id));
  }
  const std::uint64_t count = in_.tree->Direct(order_[id]).Dirs;
  const std::uint64_t first = first_[id];
  // A childless last node has first equal to the size and a count of 0, which passes as an empty
  // run.
  if (first + count > order_.size()) {
    return Fail("scan: child run out of range");
  }
  return std::pair{first, first + count};
}

Status ScanSource::VisitChildren(bvx::NodeID id, const bvx::VisitFn& fn) const {
  auto run = ChildRun(id);
  if (!run) return std::unexpected(run.error());
  for (std::uint64_t k = run->first; k < run->second; ++k) {
    // Uses a buffer apart from Node's, so the parent's large-file names survive the visit; the
    // next child overwrites this one's.
    auto dir = scan::Directory(in_, order_[k], childRows_);
    if (!dir) return std::unexpected(dir.error());
    if (!fn(static_cast<bvx::NodeID>(k), *dir)) break;
  }
  return {};
}

Status ScanSource::VisitChildTotals(bvx::NodeID id,
                                    const bvx::VisitFn& fn) const {
  auto run = ChildRun(id);
  if (!run) return std::unexpected(run.error());
  for (std::uint64_t k = run->first; k < run->second; ++k) {
    const bvx::Dir dir = scan::DirectoryTotals(*in_.tree, order_[k]);
    if (!fn(static_cast<bvx::NodeID>(k), dir)) break;
  }
  return {};
}

}  // namespace brevane::report
