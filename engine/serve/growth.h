// Growth of tree nodes against a base: the seam through which a tree reply
// asks, once per directory, how much that directory grew.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "bvx/types.h"
#include "errors/error.h"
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

// Settles the request's growth base for a tree of entry: writes
// "growth_base" (and "growth_error" when no growth can be shown) into the
// reply whenever a base was asked for, and returns the lookup, or none.
Result<std::shared_ptr<const GrowthLookup>> growthFor(Server& s,
                                                      OpenIndex& entry,
                                                      nlohmann::json& reply,
                                                      const Request& req);

}  // namespace brevane::serve
