// Scrubbing through the saved scans: stepping and comparing along the
// history bar, past trees fetched after a short debounce, and drags that
// morph between the two neighbouring saved scans.
#include "model/app_model.h"

namespace brevane::model {

void AppModel::setHistory(kit::HistoryBar) {}

void AppModel::stepShowing(int) {}

void AppModel::backToNow() {}

Task<void> AppModel::showHistory(bool) { co_return; }

void AppModel::beginDragShowing() {}

Task<void> AppModel::dragShowing(double, std::vector<double>) { co_return; }

Task<void> AppModel::endDragShowing() { co_return; }

Task<std::optional<kit::VTree>> AppModel::historyTree(int) {
  co_return std::nullopt;
}

}  // namespace brevane::model
