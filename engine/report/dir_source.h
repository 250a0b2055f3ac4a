// Where the tree printers read directories from: a saved index, or a
// finished walk that was never written to one (report/scan_source.h).
// Both number nodes alike (the index's breadth-first order with sorted
// child runs) and give the same records, so a report reads the same
// whichever it is handed.
#pragma once

#include <string>

#include "bvx/block_cache.h"
#include "bvx/reader.h"
#include "bvx/types.h"
#include "errors/error.h"

namespace brevane::report {

class DirSource {
 public:
  virtual ~DirSource() = default;

  // The record of node id. Its views (name, large-file names) stay valid
  // at least until the next call of Node on this source.
  virtual Result<bvx::Dir> Node(bvx::NodeID id) const = 0;
  // Calls fn for each child of id in run order until fn returns false; the
  // records' views stay valid during the call of fn only.
  virtual Status VisitChildren(bvx::NodeID id,
                               const bvx::VisitFn& fn) const = 0;
  // VisitChildren for callers that read only the children's own figures
  // (name, sizes, counts, flags): a source may leave their Large and
  // OtherFiles empty when filling those costs a lookup per child.
  virtual Status VisitChildTotals(bvx::NodeID id,
                                  const bvx::VisitFn& fn) const {
    return VisitChildren(id, fn);
  }
  // The root path, as bytes.
  virtual Result<std::string> RootPath() const = 0;
};

// An open index as a source; the index outlives it.
class IndexSource : public DirSource {
 public:
  explicit IndexSource(const bvx::Index& index) : index_(index) {}

  Result<bvx::Dir> Node(bvx::NodeID id) const override {
    return index_.Node(id);
  }
  Status VisitChildren(bvx::NodeID id, const bvx::VisitFn& fn) const override {
    return index_.VisitChildren(id, fn);
  }
  Result<std::string> RootPath() const override {
    // A copy: the mapping's view is not read unguarded.
    auto meta = index_.Meta();
    if (!meta) return std::unexpected(meta.error());
    return std::move(meta->Root);
  }

 private:
  const bvx::Index& index_;
};

// An open index through a cache of its decoded blocks, for reports that
// read many records of the same blocks; the cache outlives the source, and
// records stay valid as long as the cache does.
class CachedSource : public DirSource {
 public:
  explicit CachedSource(bvx::BlockCache& cache) : cache_(cache) {}

  Result<bvx::Dir> Node(bvx::NodeID id) const override {
    auto dir = cache_.Node(id);
    if (!dir) return std::unexpected(dir.error());
    return **dir;
  }
  Status VisitChildren(bvx::NodeID id, const bvx::VisitFn& fn) const override {
    return cache_.VisitChildren(id, fn);
  }
  Result<std::string> RootPath() const override {
    return IndexSource(cache_.index()).RootPath();
  }

 private:
  bvx::BlockCache& cache_;
};

}  // namespace brevane::report
