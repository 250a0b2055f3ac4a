// Status refresh, engine events and the focus memory come with the
// status-and-events work; until then these do nothing, so start-up and
// loading can call them.
#include "model/app_model.h"

namespace brevane::model {

Task<void> AppModel::refreshStatus() { co_return; }

void AppModel::handle(kit::Response) {}

void AppModel::rememberFocusPath() {}

Task<void> AppModel::refocus(std::string) { co_return; }

}  // namespace brevane::model
