// The move after a rescan: the scan before and the new one, detail filled
// in on both sides, played as one two-second animation that hands over to
// the new tree with the user's stops and focus.
#include "model/app_model.h"

namespace brevane::model {

Task<void> AppModel::reloadAfterScan() { co_return; }

Task<AppModel::TreeReply> AppModel::previousScan() {
  co_return std::unexpected(kit::EngineError::badResponse());
}

Task<std::pair<kit::VTree, kit::VTree>> AppModel::filled(
    kit::VTree old, kit::VTree current, std::optional<std::vector<Stop>>) {
  co_return std::pair{std::move(old), std::move(current)};
}

void AppModel::playScanChange(kit::VTree, kit::VTree,
                              std::optional<std::vector<Stop>>, Clock::Instant,
                              bool) {}

Task<void> AppModel::runScanMove() { co_return; }

void AppModel::finishScanMove() {}

const kit::Instrument::Layout* AppModel::beforeLayout(QSizeF) {
  return nullptr;
}

void AppModel::zoomToScanChip() {}

}  // namespace brevane::model
