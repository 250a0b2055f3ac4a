/*
 * Each event sets the flag afresh, so a repeated settingsOpened, or a second event of another
 * kind, reports no change.
 */
#include "app/privacy/fda_drag_helper.h"

namespace brevane::kit {

bool FDADragHelper::handle(Event event) {
  const bool was = shown_;
  shown_ = event == Event::settingsOpened;
  return shown_ != was;
}

std::optional<std::string> FDADragHelper::fileToDrag(
    const std::string& path,
    const std::function<bool(const std::string&)>& exists) {
  if (!exists(path)) return std::nullopt;
  return path;
}

}  // namespace brevane::kit
