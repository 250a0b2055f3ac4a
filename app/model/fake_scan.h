// A scan that is not one: for demonstrations and screenshots
// (BREVANE_FAKE_SCAN), a task that feeds the model a "progress" event of
// root at once and then every 0.2 s on the model's clock, as a scan of
// `total` folders lasting `seconds` would. Each event is written as the
// engine writes one and read back as the engine's are, so the progress
// views see exactly what a real scan gives them. When the time is over it
// clears the model's scan; cancelled, it stops without touching it.
#pragma once

#include <string>
#include <vector>

#include "app/tasks/task.h"

namespace brevane::model {

class AppModel;

namespace FakeScan {

// The progress event at a fraction (0 to 1) of the scan, as one JSON line:
// dirs and dirs_done the done share of total, the current path a folder of
// names (the one at ⌊fraction × 997⌋ modulo their count) with
// "/node_modules/.pnpm" below it, or the root alone without names, and
// the phase "scanning", from 0.97 on "writing index".
std::string eventLine(const std::string& root,
                      const std::vector<std::string>& names, double fraction,
                      double total);

// The names are those of the children of the model's tree's root.
Task<void> run(AppModel* model, std::string root, double seconds, double total);

}  // namespace FakeScan
}  // namespace brevane::model
