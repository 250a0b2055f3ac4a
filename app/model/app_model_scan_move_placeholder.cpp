// The scan move comes with its own work; until then no move runs, so there
// is nothing to finish before navigating.
#include "model/app_model.h"

namespace brevane::model {

void AppModel::finishScanMove() {}

}  // namespace brevane::model
