/*
 * Places the default store in the agent directory's "index" folder, passing on a failed directory
 * lookup.
 */
#include "agent/config.h"
#include "agent/paths.h"
#include "store/store.h"

namespace brevane::store {

Result<Store> Store::Default() {
  auto dir = agent::Dir();
  if (!dir) return std::unexpected(dir.error());
  return Store{agent::JoinPath(*dir, "index")};
}

}  // namespace brevane::store
