/*
 * Keeps a wrapper around one row widget and decides whether the wrapper takes room. Gate changes
 * and the row's own show and hide events both end in the same re-evaluation, which combines the
 * gate, the row's own state and the optional predicate.
 */
#include "app/ui/main/row_gate.h"

#include <QEvent>
#include <QVBoxLayout>

namespace brevane::ui {
namespace {

// Hidden by its own choice; a row not yet shown with its window is not.
bool HiddenByItself(const QWidget& row) {
  return row.testAttribute(Qt::WA_WState_ExplicitShowHide) &&
         row.testAttribute(Qt::WA_WState_Hidden);
}

}  // namespace

RowGate::RowGate(QWidget* row, QWidget* parent, std::function<bool()> shows)
    : QWidget(parent), row_(row), shows_(std::move(shows)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(row_);
  row_->installEventFilter(this);
  follow();
}

void RowGate::setOpen(bool open) {
  open_ = open;
  follow();
}

bool RowGate::eventFilter(QObject* watched, QEvent* event) {
  // These events reach the row even while the gate is hidden, so a row that shows itself can bring
  // the gate back.
  if (watched == row_ && (event->type() == QEvent::ShowToParent ||
                          event->type() == QEvent::HideToParent)) {
    follow();
  }
  return QWidget::eventFilter(watched, event);
}

void RowGate::follow() {
  setVisible(open_ && !HiddenByItself(*row_) && (!shows_ || shows_()));
}

}  // namespace brevane::ui
