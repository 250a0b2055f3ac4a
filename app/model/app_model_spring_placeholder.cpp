// The mascot's spring comes with the spring work; until then a status
// refresh leaves the shown fatness alone.
#include "model/app_model.h"

namespace brevane::model {

void AppModel::springPig() {}

}  // namespace brevane::model
