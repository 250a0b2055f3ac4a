/*
 * Turns the model's index, tree and history state into menu sections, and those into actions.
 * ScanChoices builds plain data that can be compared without a menu; FillScanMenu shows that data
 * and connects the items to rescans.
 */
#include "app/ui/scan/scan_choices.h"

#include <QMenu>

#include "app/model/app_model.h"
#include "app/texts/scan_text.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

std::vector<ScanChoice> ChoicesAt(const kit::ScanText::Table& table,
                                  bool full) {
  std::vector<ScanChoice> items;
  for (const kit::Throttle level : kit::Throttles::scanNowOrder) {
    items.push_back({kit::ScanText::levelItem(level, table), level, full});
  }
  return items;
}

}  // namespace

std::vector<ScanChoiceSection> ScanChoices(const model::AppModel& model) {
  const bool fullOnly = model.noIndex() || !model.tree();
  const std::optional<kit::ScanHistory>& history = model.scanHistory();
  const kit::ScanText::Table fullTable =
      history ? history->eta.full : std::nullopt;
  if (fullOnly) return {{"Scan with", ChoicesAt(fullTable, false)}};
  // The fallback replaces the table as a whole. If an incremental table exists but lacks a level,
  // that level is listed without a time and does not borrow the full scan's.
  const kit::ScanText::Table changed = history && history->eta.incremental
                                           ? history->eta.incremental
                                           : fullTable;
  return {{"Scan what changed", ChoicesAt(changed, false)},
          {"Full scan", ChoicesAt(fullTable, true)}};
}

void FillScanMenu(QMenu& menu, model::AppModel& model) {
  menu.clear();
  for (const ScanChoiceSection& section : ScanChoices(model)) {
    menu.addSection(OutsideText(section.header));
    for (const ScanChoice& item : section.items) {
      QAction* action = menu.addAction(PlainTitle(OutsideText(item.title)));
      // Level and flag are captured by value because the section list is gone by the time an item
      // is chosen.
      QObject::connect(action, &QAction::triggered, &model,
                       [&model, level = item.level, full = item.full] {
                         model.rescan(std::nullopt, level, full);
                       });
    }
  }
}

}  // namespace brevane::ui
