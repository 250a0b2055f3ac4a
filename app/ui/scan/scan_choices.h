// The content of the scan-level menu: the throttle levels to scan at, with
// the expected duration of each from the root's scan history, first as
// "what changed" and then as a full scan. A root without an index or a
// loaded tree can only be scanned in full: one section, "Scan with", whose
// items ask for the level alone (the model makes the scan full).
#pragma once

#include <string>
#include <vector>

#include "app/settings/throttle.h"

class QMenu;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

struct ScanChoice {
  std::string title;  // "50 % · ~14 min"
  kit::Throttle level = kit::Throttle::none;
  bool full = false;
  friend bool operator==(const ScanChoice&, const ScanChoice&) = default;
};

struct ScanChoiceSection {
  std::string header;
  std::vector<ScanChoice> items;
  friend bool operator==(const ScanChoiceSection&,
                         const ScanChoiceSection&) = default;
};

// Built fresh from the model each time the menu opens.
std::vector<ScanChoiceSection> ScanChoices(const model::AppModel& model);

// Empties the menu and fills it with the choices: a section header each,
// then one action per item calling the model's rescan of the current root
// with the item's level and full flag.
void FillScanMenu(QMenu& menu, model::AppModel& model);

}  // namespace brevane::ui
