/*
 * Works out the index statistics of a finished walk and returns its nodes in index order.
 * Numbering comes before the optional measuring pass, which visits the folders in that order. A
 * failure there or in the references ends the call and leaves the figures filled so far in stats.
 */
#include "scan/describe_index.h"

#include <chrono>

#include "bvx/writer.h"
#include "scan/build.h"
#include "scan/index_refs.h"
#include "scan/write_index.h"

namespace brevane::scan {

Result<std::vector<tree::NodeID>> DescribeIndex(const IndexInput& in,
                                                bool measureSpool) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  if (in.table == nullptr || in.candidates == nullptr || in.tree == nullptr) {
    return Fail("scan result is closed");
  }
  if (in.stats == nullptr || in.opt == nullptr) {
    return Fail("scan: index input without statistics or options");
  }
  Stats& stats = *in.stats;
  if (in.table->ObjectCount() > 0) stats.RowsPath = rowsPath(*in.table);

  std::vector<tree::NodeID> order = numberNodes(*in.tree, in.root);
  stats.Wumps = wumps(*in.tree);

  if (measureSpool) {
    bvx::SpoolMeter meter;
    // Each record only adds to the meter here, while eachDirectory itself adds the large-file
    // figures to stats.
    Status measured = eachDirectory(in, order, [&](const bvx::Dir& dir) {
      meter.Add(dir);
      return Status{};
    });
    if (!measured) return std::unexpected(measured.error());
    stats.IndexSpoolBytes = meter.Bytes();
  }

  auto refs = in.table->References();
  if (!refs) return std::unexpected(refs.error());
  stats.RefsPath = refsPath(*refs, in.refsSpillThreshold);
  stats.IndexBuildTime = Clock::now() - start;
  return order;
}

}  // namespace brevane::scan
