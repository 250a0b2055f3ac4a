#include "model/app_model.h"

namespace brevane::model {

Task<bool> AppModel::loadDisk() { co_return false; }
Task<void> AppModel::load(std::string) { co_return; }
Task<void> AppModel::discoverStops(std::string) { co_return; }
Task<std::vector<Stop>> AppModel::stopsFor(std::string, bool) {
  co_return stops_;
}
Task<AppModel::TreeReply> AppModel::fetch(kit::Json,
                                          std::optional<std::vector<Stop>>) {
  co_return kit::VTree{};
}
Task<kit::VTree> AppModel::measureScanned(kit::VTree tree,
                                          std::optional<std::vector<Stop>>) {
  co_return tree;
}
void AppModel::show(kit::VTree, std::string) {}
Task<void> AppModel::loadAbove() { co_return; }
Task<std::optional<std::vector<Stop>>> AppModel::historyStops(kit::Json) {
  co_return std::nullopt;
}
std::vector<Stop> AppModel::historyFrames(const kit::HistoryBar&) const {
  return {};
}
std::string AppModel::age(double) { return {}; }

}  // namespace brevane::model
