/*
 * Shows one of two rows in a slot of fixed width, depending on whether the model has a scan. The
 * constructor builds both rows once and stacks them. After that refresh does the switching: it
 * runs at the end of construction and again whenever the model's scan or tree changes. Clicks go
 * straight to the model, and the view follows from the signal that comes back, so no scan state is
 * kept here.
 */
#include "app/ui/scan/scan_now_button.h"

#include <QHBoxLayout>
#include <QStackedLayout>

#include "app/history/history_text.h"
#include "app/model/app_model.h"
#include "app/ui/scan/scan_capsule.h"
#include "app/ui/scan/scan_level_menu.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {

ScanNowButton::ScanNowButton(model::AppModel& model, bool interactive,
                             kit::Tokens::Palette t, ViewEnv env,
                             QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive) {
  TakeTokenPalette(*this, t);
  setFixedWidth(kSlotWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  idle_ = new QWidget(this);
  auto* row = new QHBoxLayout(idle_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addStretch(1);
  scanNow_ = new PanelButton("Scan now", PanelButtonStyle{t, false}, idle_);
  row->addWidget(scanNow_, 0, Qt::AlignVCenter);
  levels_ = new ScanLevelMenu(model_, env, t, idle_);
  row->addWidget(levels_, 0, Qt::AlignVCenter);
  connect(scanNow_, &QAbstractButton::clicked, this, [this] {
    // The check is made at the click, so a button that is not interactive still looks enabled.
    if (interactive_) model_.rescan(std::nullopt, kit::Throttle::none, false);
  });

  auto* scanningRow = new QWidget(this);
  auto* trailing = new QHBoxLayout(scanningRow);
  trailing->setContentsMargins(0, 0, 0, 0);
  trailing->addStretch(1);
  capsule_ = new ScanCapsule(model_, interactive, t, scanningRow);
  trailing->addWidget(capsule_, 0, Qt::AlignVCenter);

  // Installed as the widget's own layout, which refresh relies on when it casts layout(). The
  // order of the two pages matters as well: refresh picks idle as 0 and scanning as 1.
  auto* stack = new QStackedLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(idle_);
  stack->addWidget(scanningRow);

  connect(&model_, &model::AppModel::scanChanged, this,
          &ScanNowButton::refresh);
  // A tree of the past or of now: the help texts say which.
  connect(&model_, &model::AppModel::treeChanged, this,
          &ScanNowButton::refresh);
  // Has to come last, as it uses the stack, the capsule and the button.
  refresh();
}

std::string ScanNowButton::idleHelp(bool pastDrawn) {
  if (pastDrawn) return std::string(kit::HistoryText::scanInPast);
  // The app's Scan Now command carries the shortcut.
  return "Scan this folder again (Ctrl+R)";
}

bool ScanNowButton::scanning() const { return model_.scan().has_value(); }

void ScanNowButton::refresh() {
  auto* stack = static_cast<QStackedLayout*>(layout());
  if (const std::optional<model::ScanState>& scan = model_.scan()) {
    // The capsule takes the new state before its page comes to the front, so it does not appear
    // with old text.
    capsule_->setScan(*scan);
    stack->setCurrentIndex(1);
  } else {
    stack->setCurrentIndex(0);
  }
  scanNow_->setToolTip(PlainToolTip(OutsideText(idleHelp(model_.pastDrawn))));
  // Set on both branches, so the description is cleared again once the present tree is drawn.
  scanNow_->setAccessibleDescription(
      model_.pastDrawn ? OutsideText(kit::HistoryText::scanInPast) : QString());
}

}  // namespace brevane::ui
