/*
 * Fills a notice row with the folders that no scan has covered yet. The base class calls build()
 * from refresh(), on a signal named in the constructor or on a direct call. build() lets shows()
 * decide first, then adds a heading and a small group per folder. A click asks the model for a
 * scan, and the change of scan state brings the row back here to be built with its buttons
 * disabled.
 */
#include "app/ui/scan/never_scanned_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/history/history_text.h"
#include "app/model/app_model.h"
#include "app/ui/scan/notice_row.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/notice_button.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {

NeverScannedRow::NeverScannedRow(model::AppModel& model, kit::Tokens::Palette t,
                                 QWidget* parent)
    : NoticeRow(
          model, t,
          {&model::AppModel::treeChanged, &model::AppModel::focusIDChanged,
           &model::AppModel::scanChanged, &model::AppModel::diskViewChanged,
           &model::AppModel::neverScannedChanged},
          parent) {
  // Called here and not in the base constructor, where the virtual build() could not yet reach
  // this class.
  refresh();
}

// The tree is tested before its root is read, so a model without a tree gives false.
bool NeverScannedRow::shows(const model::AppModel& model) {
  return model.diskView() && !model.neverScanned().empty() && model.tree() &&
         model.focusID() == model.tree()->root;
}

bool NeverScannedRow::build(QHBoxLayout& row) {
  if (!shows(model_)) return false;

  const QColor ink2 = Colour(t_.ink2);
  row.addWidget(NoticeText("Not scanned yet",
                           Fonts::sans(11, Fonts::Weight::medium), ink2, this));
  const bool scanning = model_.scan().has_value();
  const QString help = model_.pastDrawn
                           ? OutsideText(kit::HistoryText::scanInPast)
                           : QString(kCountedHelp);
  const std::vector<kit::NeverScanned>& entries = model_.neverScanned();
  // Entries past kShown are dropped without a count: eight give six groups.
  for (std::size_t i = 0; i < entries.size() && i < kShown; ++i) {
    auto* group = new QWidget(this);
    auto* parts = new QHBoxLayout(group);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(6);
    parts->addWidget(NoticeText(OutsideText(entries[i].label), Fonts::mono(11),
                                ink2, group));
    auto* scan = new NoticeButton("Scan now", false, t_, group);
    scan->setEnabled(!scanning);
    scan->setToolTip(PlainToolTip(help));
    if (model_.pastDrawn) scan->setAccessibleDescription(help);
    // The path is captured by value, so the handler does not depend on the model's list or on an
    // index into it.
    connect(scan, &QAbstractButton::clicked, this,
            [this, path = entries[i].path] {
              model_.rescan(path, kit::Throttle::none, false);
            });
    parts->addWidget(scan);
    row.addWidget(group);
  }
  return true;
}

}  // namespace brevane::ui
