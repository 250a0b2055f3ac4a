/*
 * Builds one checkable chip for each horizon in VoxelPig's list and keeps the checks in step with
 * the model. A click writes the chip's hours to the model, then follow() reads the model back and
 * sets the chips. The model's change signal leads to the same follow(), so a change made elsewhere
 * shows too.
 */
#include "app/ui/pig/horizon_chips.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/chart/voxel_pig.h"
#include "app/model/app_model.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

constexpr int kPadX = 9;
constexpr int kPadY = 5;

}  // namespace

HorizonChip::HorizonChip(const QString& label, double hours,
                         kit::Tokens::Palette t, QWidget* parent)
    : QAbstractButton(parent), hours_(hours), t_(t) {
  setText(label);
  setAccessibleName(label);
  setCheckable(true);
  setFont(Fonts::mono(11, Fonts::Weight::medium));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The text plus padding on both sides; a label 20 wide and 14 high asks for 38 x 24. The Fixed
// policy holds the chip to this size.
QSize HorizonChip::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2 * kPadX,
          metrics.height() + 2 * kPadY};
}

void HorizonChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool on = isChecked();
  painter.fillRect(rect(), Colour(on ? t_.ink : t_.bg));
  painter.setPen(Colour(on ? t_.bg : t_.ink2));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

HorizonChips::HorizonChips(model::AppModel& model, kit::Tokens::Palette t,
                           QWidget* parent)
    : QWidget(parent), model_(model), t_(t) {
  setAccessibleName("Forecast horizon");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  // Room for the outline; the dividers are the gaps between the chips.
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(1);
  for (const kit::VoxelPig::Horizon& h : kit::VoxelPig::kHorizons) {
    auto* chip = new HorizonChip(
        QString::fromUtf8(h.label.data(), static_cast<int>(h.label.size())),
        h.hours, t_, this);
    connect(chip, &QAbstractButton::clicked, this, [this, chip] {
      model_.setWumpHorizon(chip->hours());
      // The click has already toggled the chip, so pressing the checked one unchecks it. This call
      // checks it again even if the model, its value unchanged, sends no signal.
      follow();
    });
    row->addWidget(chip, 0, Qt::AlignVCenter);
    chips_.push_back(chip);
  }
  connect(&model_, &model::AppModel::wumpHorizonChanged, this,
          [this] { follow(); });
  // Sets the first check, before any signal has come.
  follow();
}

void HorizonChips::follow() {
  // Exactly the model's horizon; one no chip offers checks none.
  for (HorizonChip* chip : chips_)
    chip->setChecked(chip->hours() == model_.wumpHorizon());
}

void HorizonChips::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The gaps between chips show the rule: the dividers.
  QPainterPath outline;
  // Half a pixel in, so the 1-pixel line covers whole pixels instead of straddling two.
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                         kit::Tokens::radius, kit::Tokens::radius);
  painter.fillPath(outline, Colour(t_.rule));
  painter.setPen(QPen(Colour(t_.rule), 1));
  painter.drawPath(outline);
}

}  // namespace brevane::ui
