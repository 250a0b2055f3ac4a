// A scan that is not one: for demonstrations and screenshots
// (BREVANE_FAKE_SCAN), a task that feeds the model a "progress" event of
// root every 0.2 s on the model's clock, as a scan of `total` folders
// lasting `seconds` would. When the time is over it clears the model's
// scan; cancelled, it stops without touching it.
#pragma once

#include <string>
#include <vector>

#include "app/tasks/task.h"

namespace brevane::model {

class AppModel;

namespace FakeScan {

Task<void> run(AppModel* model, std::string root, double seconds, double total,
               std::vector<std::string> names);

}  // namespace FakeScan
}  // namespace brevane::model
