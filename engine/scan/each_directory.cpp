// The records of an index in node order, worked out a batch ahead of the
// writer: a batch's records are built on a thread of their own while the
// caller hands the batch before them to the writer. Building a record
// (reading a dozen columns of the tree and the folder's large-file
// candidates) costs about as much as encoding it, and a rescan that
// copied most of a large tree spends most of its time in the two.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "scan/build.h"
#include "scan/stats.h"
#include "threads/later.h"

namespace brevane::scan {
namespace {

// The first batch is built in line, before anything can overlap it: it is
// small, and the batches double up to the largest.
constexpr std::size_t kFirstBatch = 256;
constexpr std::size_t kLargestBatch = 16384;

struct directoryBatch {
  std::vector<bvx::Dir> dirs;
  // The large-file rows of each record, whose names its Large rows view.
  std::vector<std::vector<large::Row>> rows;
  std::uint64_t largeFileBytes = 0;
  std::uint64_t largeFiles = 0;
  // The error that ended the batch after dirs, if any.
  Status status;
};

void build(const IndexInput& in, std::span<const tree::NodeID> ids,
           directoryBatch& out) {
  out.dirs.resize(ids.size());
  out.rows.resize(ids.size());
  out.largeFileBytes = 0;
  out.largeFiles = 0;
  out.status = {};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto dir = Directory(in, ids[i], out.rows[i]);
    if (!dir) {
      out.dirs.resize(i);
      out.status = std::unexpected(dir.error());
      return;
    }
    out.dirs[i] = std::move(*dir);
    out.largeFileBytes += largeEncodingBytes(out.dirs[i].Large);
    out.largeFiles += out.rows[i].size();
  }
}

}  // namespace

Status eachDirectory(const IndexInput& in, std::span<const tree::NodeID> order,
                     const std::function<Status(const bvx::Dir&)>& add) {
  Stats& stats = *in.stats;
  // The batch being handed out and the one being built; the thread that
  // builds one is joined before the batches go.
  directoryBatch batches[2];
  std::size_t size = std::min(kFirstBatch, order.size());
  build(in, order.first(size), batches[0]);
  for (std::size_t at = 0, k = 0; at < order.size(); ++k) {
    directoryBatch& ready = batches[k % 2];
    const std::size_t next_at = at + size;
    size = std::min({size * 2, kLargestBatch, order.size() - next_at});
    std::optional<threads::Later<int>> ahead;
    if (ready.status && size > 0) {
      directoryBatch& next = batches[(k + 1) % 2];
      const std::span<const tree::NodeID> ids = order.subspan(next_at, size);
      ahead.emplace("index records", [&in, ids, &next] {
        build(in, ids, next);
        return 0;
      });
    }
    stats.LargeFileBytes += ready.largeFileBytes;
    stats.LargeFiles += ready.largeFiles;
    for (const bvx::Dir& dir : ready.dirs) {
      if (Status st = add(dir); !st) return st;
    }
    if (!ready.status) return ready.status;
    if (ahead) ahead->get();
    at = next_at;
  }
  return {};
}

}  // namespace brevane::scan
