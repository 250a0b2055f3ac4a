/*
 * Builds and paints the chip that names the past scan on show and offers the way back to now. The
 * constructor connects the model's historyChanged signal to modelChanged and calls it once, so
 * that the chip starts out hidden or labelled as the model stands. paintEvent draws just the box;
 * the label and the button are child widgets laid out inside it.
 */
#include "app/ui/chart/viewing_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/history/history_text.h"
#include "app/model/app_model.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

// The chip's own margin around its box, and the box's padding.
constexpr int kChipMargin = 8;
constexpr int kChipPadX = 10;
constexpr int kChipPadY = 5;

}  // namespace

ViewingChip::ViewingChip(model::AppModel& model, bool interactive,
                         QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive) {
  const kit::Tokens::Palette& t = Tokens();
  auto* row = new QHBoxLayout(this);
  // The layout's margins hold both the outer gap and the padding, 8 + 10 = 18 at the sides and 8 +
  // 5 = 13 above and below, which puts the children inside the box that paintEvent draws 8 pixels
  // in.
  row->setContentsMargins(kChipMargin + kChipPadX, kChipMargin + kChipPadY,
                          kChipMargin + kChipPadX, kChipMargin + kChipPadY);
  row->setSpacing(10);
  label_ = PlainLabel("", this);
  label_->setFont(Fonts::sans(12, Fonts::Weight::medium));
  QPalette ink = label_->palette();
  ink.setColor(QPalette::WindowText, Colour(t.ink));
  label_->setPalette(ink);
  button_ = new PanelButton(kBackToNow, PanelButtonStyle{t, false}, this);
  row->addWidget(label_);
  row->addWidget(button_);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // The button is not disabled when the chip is not interactive; the click is dropped here
    // instead.
    if (interactive_) model_.backToNow();
  });
  setToolTip(PlainToolTip(Q(kit::HistoryText::chipHelp)));
  setAccessibleDescription(Q(kit::HistoryText::chipHelp));
  connect(&model_, &model::AppModel::historyChanged, this,
          &ViewingChip::modelChanged);
  modelChanged();
}

// The sign of showing is tested before the cast to an unsigned type, which would turn -1 into a
// huge number. modelChanged relies on this check when it dereferences the history and indexes its
// stops.
bool ViewingChip::shows(const model::AppModel& model) {
  const std::optional<kit::HistoryBar>& bar = model.history();
  // A bar whose showing index names no stop has nothing to show (and no
  // date to read).
  return bar && !bar->showingNow() && bar->showing >= 0 &&
         static_cast<std::size_t>(bar->showing) < bar->stops.size();
}

QString ViewingChip::text() const { return label_->text(); }

void ViewingChip::modelChanged() {
  if (!shows(model_)) {
    hide();
    return;
  }
  const kit::HistoryBar& bar = *model_.history();
  label_->setText(Q(kit::HistoryText::chip(
      bar.stops[static_cast<std::size_t>(bar.showing)].at, model_.historyNow,
      kit::Calendar())));
  setAccessibleName(label_->text());
  // The new text may be wider or narrower than the last, so the chip takes its layout's size again
  // before it shows.
  adjustSize();
  show();
}

void ViewingChip::paintEvent(QPaintEvent*) {
  const kit::Tokens::Palette& t = Tokens();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(kChipMargin, kChipMargin,
                                             -kChipMargin, -kChipMargin);
  QColor surface = Colour(t.surface);
  surface.setAlphaF(0.94f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(surface);
  painter.drawRoundedRect(box, 2, 2);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Colour(t.rule), 1));
  // A one-pixel pen is centred on its path, so the path moves in by half a pixel to keep the line
  // on whole pixels.
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

}  // namespace brevane::ui
