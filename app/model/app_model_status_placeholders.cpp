// Restoring the focus and the compare stop come with their own work; until
// then these do nothing, so start-up and loading can call them.
#include "model/app_model.h"

namespace brevane::model {

Task<void> AppModel::refocus(std::string) { co_return; }

}  // namespace brevane::model
