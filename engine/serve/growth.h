// Growth of tree nodes against a base: the seam through which a tree reply
// asks, once per directory, how much that directory grew.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "bvx/types.h"
#include "errors/error.h"
#include "growth/phantom.h"
#include "growth/summary.h"
#include "serve/request.h"
#include "serve/server.h"

namespace brevane::serve {

struct GrowthValue {
  std::int64_t bytes = 0;
  bool approx = false;
  bool unsure = false;
};

class GrowthLookup {
 public:
  virtual ~GrowthLookup() = default;
  // The growth of the directory with this file id, creation second and
  // attributed size, whose own size is approximate when unsure; none when
  // the base knows nothing of it.
  virtual std::optional<GrowthValue> deltaKey(std::uint64_t fid,
                                              std::int64_t crtime,
                                              std::uint64_t alloc,
                                              bool unsure) const = 0;
  // Whether a node of the tree's index has an approximate size (an
  // incremental scan's phantom set).
  virtual bool unsureNode(bvx::NodeID) const { return false; }
};

// The lookup of growth against base: with the newer summary now, the
// move-adjusted deltas of its records first; unsure names the nodes of
// the tree's index whose sizes are approximate (may be null).
Result<std::shared_ptr<const GrowthLookup>> lookupFor(
    growth::Summary base, const growth::Summary* now,
    std::shared_ptr<const growth::NodeSet> unsure);

// The cached comparison of two open indexes of one root (base older).
Result<std::shared_ptr<const GrowthLookup>> compareIndexes(Server& s,
                                                           OpenIndex& base,
                                                           OpenIndex& cur);

// Settles the request's growth base for a tree of entry: writes
// "growth_base" (and "growth_error" when no growth can be shown) into the
// reply whenever a base was asked for, and returns the lookup, or none.
Result<std::shared_ptr<const GrowthLookup>> growthFor(Server& s,
                                                      OpenIndex& entry,
                                                      nlohmann::json& reply,
                                                      const Request& req);

}  // namespace brevane::serve
