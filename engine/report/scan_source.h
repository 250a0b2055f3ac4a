// A finished walk as a source for the tree printers, without an index
// file: records come from the walk's tree and candidate store as the index
// writer would build them, under the node ids the index would give.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "large/row.h"
#include "report/dir_source.h"
#include "scan/index_input.h"
#include "tree/tree.h"

namespace brevane::report {

class ScanSource : public DirSource {
 public:
  // in: the walk's result, which outlives the source; order: its nodes in
  // index order (scan::DescribeIndex); root: the root path the index would
  // carry.
  ScanSource(const scan::IndexInput& in, std::vector<tree::NodeID> order,
             std::string root);

  Result<bvx::Dir> Node(bvx::NodeID id) const override;
  Status VisitChildren(bvx::NodeID id, const bvx::VisitFn& fn) const override;
  Status VisitChildTotals(bvx::NodeID id,
                          const bvx::VisitFn& fn) const override;
  Result<std::string> RootPath() const override { return root_; }

 private:
  // The index ids of the children of id, checked against the order.
  Result<std::pair<std::uint64_t, std::uint64_t>> ChildRun(
      bvx::NodeID id) const;

  scan::IndexInput in_;
  std::vector<tree::NodeID> order_;
  // The index id of each node's first child: the child runs follow one
  // another in the order of their parents.
  std::vector<std::uint32_t> first_;
  std::string root_;
  // What the large-file names of the last Node record and of the child
  // being visited point into.
  mutable std::vector<large::Row> nodeRows_;
  mutable std::vector<large::Row> childRows_;
};

}  // namespace brevane::report
