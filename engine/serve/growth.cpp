#include "serve/growth.h"

namespace brevane::serve {

Result<std::shared_ptr<const GrowthLookup>> growthFor(Server&, OpenIndex&,
                                                      nlohmann::json& reply,
                                                      const Request& req) {
  if (req.base.empty() && req.base_index.empty()) return nullptr;
  // Comparing with growth summaries or another saved index is not built
  // yet: the tree comes without growth and says why, as it does when a
  // root has no history.
  reply["growth_base"] = nullptr;
  reply["growth_error"] =
      "growth against a base is not available in this build";
  return nullptr;
}

}  // namespace brevane::serve
