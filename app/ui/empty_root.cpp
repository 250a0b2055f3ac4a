/*
 * Builds a centred column with the pig, the folder, an explanation and the controls of a first
 * scan. The model's root and scan signals both lead to refresh, which rewrites the folder line and
 * enables or disables the controls; the constructor calls it once for the first state. The
 * explanation is sized by hand in fitExplanation, at construction and again after each resize.
 */
#include "ui/empty_root.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "model/app_model.h"
#include "ui/app_palette.h"
#include "ui/fonts.h"
#include "ui/panel_button.h"
#include "ui/pig_view.h"
#include "ui/plain_text.h"
#include "ui/scan_level_menu.h"
#include "ui/scan_loader.h"
#include "ui/token_palette.h"

namespace brevane::ui {
namespace {

constexpr int kExplanationWidth = 420;

// A label draws its text in the WindowText role, so that role alone is changed, in a copy of the
// label's own palette.
void EmptyRootColour(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

}  // namespace

EmptyRoot::EmptyRoot(model::AppModel& model, kit::Tokens::Palette t,
                     ViewEnv env, QWidget* parent)
    : QWidget(parent), model_(model) {
  TakeTokenPalette(*this, t);
  auto* stack = new QVBoxLayout(this);
  stack->setSpacing(14);
  // This stretch and the equal one at the end of the column keep the content in the vertical
  // middle.
  stack->addStretch(1);
  stack->addWidget(new PigView(0.2, 48, Colour(t.ink2), this), 0,
                   Qt::AlignHCenter);

  folder_ = PlainLabel(QString(), this);
  folder_->setFont(Fonts::sans(20, Fonts::Weight::semibold));
  EmptyRootColour(*folder_, Colour(t.ink));
  folder_->setAlignment(Qt::AlignHCenter);
  stack->addWidget(folder_, 0, Qt::AlignHCenter);

  explanation_ = PlainLabel(kExplanation, this);
  explanation_->setFont(Fonts::sans(13));
  EmptyRootColour(*explanation_, Colour(t.ink2));
  explanation_->setAlignment(Qt::AlignHCenter);
  explanation_->setWordWrap(true);
  stack->addWidget(explanation_, 0, Qt::AlignHCenter);
  fitExplanation();

  controls_ = new QWidget(this);
  auto* row = new QHBoxLayout(controls_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  scanNow_ = new PanelButton("Scan now", PanelButtonStyle{t, true}, controls_);
  row->addWidget(scanNow_, 0, Qt::AlignVCenter);
  levels_ = new ScanLevelMenu(model_, env, t, controls_);
  row->addWidget(levels_, 0, Qt::AlignVCenter);
  stack->addWidget(controls_, 0, Qt::AlignHCenter);
  stack->addStretch(1);
  // The model scans in full anyway: the root has no index.
  connect(scanNow_, &QAbstractButton::clicked, this,
          [this] { model_.rescan(std::nullopt, kit::Throttle::none, false); });

  connect(&model_, &model::AppModel::rootChanged, this, &EmptyRoot::refresh);
  connect(&model_, &model::AppModel::scanChanged, this, &EmptyRoot::refresh);
  refresh();
}

void EmptyRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitExplanation();
}

// The height of wrapped text depends on its width, so both are fixed together. The width is the
// room between the margins, held between 1 and 420: with margins of 10, a widget 300 wide gives
// 280 and one 900 wide gives 420. The lower limit keeps the width positive when the margins take
// up all the room.
void EmptyRoot::fitExplanation() {
  const QMargins margins = layout()->contentsMargins();
  const int room = width() - margins.left() - margins.right();
  const int w = std::clamp(room, 1, kExplanationWidth);
  explanation_->setFixedSize(w, explanation_->heightForWidth(w));
}

void EmptyRoot::refresh() {
  folder_->setText(OutsideText(ScanLoader::tilde(model_.root())));
  // The scan button and the level menu are children of this widget, so disabling it disables both.
  controls_->setEnabled(!model_.scan().has_value());
}

}  // namespace brevane::ui
