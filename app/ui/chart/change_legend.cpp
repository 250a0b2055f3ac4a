/*
 * Draws a picker for the compared stop followed by a row of explained swatches, and changes that
 * stop through a popup menu. Place works out the horizontal positions, and painting, the click
 * area and the size hint all go through it, so they agree while they pass it the same texts. The
 * static choices and choose are the two halves of the picker: one lists stops from the model, the
 * other writes the picked one back. The widget keeps no copy of the comparison; model signals make
 * it read the model again.
 */
#include "app/ui/chart/change_legend.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <chrono>
#include <cmath>

#include "app/history/compare_text.h"
#include "app/model/app_model.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/glyphs.h"
#include "app/ui/style/legend_swatch.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

constexpr double kLegendSpacing = 12;
constexpr double kLegendChevronGap = 3;
constexpr double kLegendSwatchGap = 4;
constexpr int kLegendHeight = 18;

QFont LegendFont() { return Fonts::sans(11); }

QSizeF ChevronSize() { return Glyphs::size(Glyphs::Symbol::chevronDown, 8); }

// Where the legend's pieces start: the picker's label, its chevron, and
// each legend row's swatch; the last entry is the legend's whole width.
struct LegendPlaces {
  double chevron = 0;
  double pickerEnd = 0;
  std::vector<double> rows;
  double width = 0;
};

// Walks x from left to right. A picker text 100 wide puts the chevron at 103; if the chevron is 8
// wide the picker ends at 111 and the first swatch starts at 123. Each gap comes before its row,
// so the width has no trailing space, and with no rows it equals pickerEnd.
LegendPlaces Place(const QString& picker,
                   const kit::CompareText::Legend& rows) {
  const QFontMetricsF metrics(LegendFont());
  LegendPlaces places;
  places.chevron = metrics.horizontalAdvance(picker) + kLegendChevronGap;
  places.pickerEnd = places.chevron + ChevronSize().width();
  double x = places.pickerEnd;
  for (const auto& [mark, text] : rows) {
    x += kLegendSpacing;
    places.rows.push_back(x);
    x += LegendSwatch::kWidth + kLegendSwatchGap +
         metrics.horizontalAdvance(Q(text));
  }
  places.width = x;
  return places;
}

}  // namespace

ChangeLegend::ChangeLegend(model::AppModel& model, ViewEnv env, QWidget* parent)
    : QWidget(parent), model_(model), env_(env) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  using M = model::AppModel;
  for (auto signal :
       {&M::stopsChanged, &M::compareBaseChanged, &M::historyChanged,
        &M::scanMoveChanged, &M::treeChanged}) {
    connect(&model_, signal, this, &ChangeLegend::modelChanged);
  }
  modelChanged();
}

bool ChangeLegend::shows(const model::AppModel& model) {
  return !model.scanMove() && model.compareIndex().has_value();
}

std::vector<ChangeLegend::Choice> ChangeLegend::choices(
    const model::AppModel& model) {
  std::vector<Choice> out;
  const kit::Calendar calendar;
  // A loaded history takes precedence. Its indexes and those of the time stops belong to different
  // lists, and the flag in each choice tells choose which one is meant.
  if (const std::optional<kit::HistoryBar>& bar = model.history()) {
    std::vector<int> indexes;
    std::vector<double> seconds;
    for (int i : bar->treeStops()) {
      // Stopping here relies on treeStops being in ascending order; the shown stop itself is not
      // offered.
      if (i >= bar->showing) break;
      indexes.push_back(i);
      seconds.push_back(
          std::chrono::duration<double>(
              model.clock()->now() - bar->stops[static_cast<std::size_t>(i)].at)
              .count());
    }
    // The ages are worded for the whole list in one call, so indexes and seconds must stay
    // parallel for k to pair each age with its stop.
    const std::vector<std::string> ages = model::AppModel::ages(seconds);
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      const int i = indexes[k];
      out.push_back(
          {kit::CompareText::item(
               ages[k], bar->stops[static_cast<std::size_t>(i)].at, calendar),
           i, true});
    }
    return out;
  }
  const std::vector<model::Stop>& stops = model.stops();
  // Leaves out the last stop: three stops give items 0 and 1. The cast to int keeps an empty list
  // from wrapping round.
  for (int i = 0; i + 1 < static_cast<int>(stops.size()); ++i) {
    const model::Stop& stop = stops[static_cast<std::size_t>(i)];
    out.push_back(
        {kit::CompareText::item(stop.label, stop.at, calendar), i, false});
  }
  return out;
}

void ChangeLegend::choose(model::AppModel& model, const Choice& choice) {
  if (!choice.history) {
    model.compare(choice.index);
    return;
  }
  // Works on a copy and hands it back whole, so only the compared stop differs and the shown one
  // is kept. A history that has gone since the choice was listed makes this do nothing.
  std::optional<kit::HistoryBar> bar = model.history();
  if (!bar) return;
  bar->compare = choice.index;
  model.setHistory(*bar);
}

QString ChangeLegend::pickerText() const {
  const std::optional<int> c = model_.compareIndex();
  // An index beyond the present stops gives an empty text instead of a read past the end.
  if (!c || *c >= static_cast<int>(model_.stops().size())) return {};
  const model::Stop& stop = model_.stops()[static_cast<std::size_t>(*c)];
  return Q(kit::CompareText::title(stop.label, stop.at, kit::Calendar()));
}

QRectF ChangeLegend::pickerRect() const {
  const LegendPlaces places =
      Place(pickerText(), kit::CompareText::legend(model_.anyUnsure()));
  // pickerEnd is settled before any row is placed, so the click area does not depend on the
  // swatches.
  return QRectF(0, 0, places.pickerEnd, height());
}

QSize ChangeLegend::sizeHint() const {
  if (!shows(model_)) return QSize(0, kLegendHeight);
  const LegendPlaces places =
      Place(pickerText(), kit::CompareText::legend(model_.anyUnsure()));
  return QSize(static_cast<int>(std::ceil(places.width)), kLegendHeight);
}

void ChangeLegend::modelChanged() {
  const bool unsure = model_.anyUnsure();
  setToolTip(PlainToolTip(QString(kHelp) + (unsure ? kApproximateHelp : "")));
  setAccessibleName(pickerText());
  setVisible(shows(model_));
  updateGeometry();
  update();
}

QMenu* ChangeLegend::pickerMenu() {
  if (!env_.nativeMenus) return nullptr;
  // Deleting null is harmless the first time. Later calls destroy the previous menu with its
  // actions, so a caller must not hold on to an earlier result.
  delete menu_;
  menu_ = new QMenu(this);
  menu_->setAccessibleName(pickerText());
  for (const Choice& choice : choices(model_)) {
    QAction* action = menu_->addAction(PlainTitle(Q(choice.title)));
    // The choice is captured by value because the list being looped over is gone by the time an
    // action fires.
    connect(action, &QAction::triggered, this,
            [this, choice] { choose(model_, choice); });
  }
  return menu_;
}

void ChangeLegend::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton ||
      !pickerRect().contains(event->position())) {
    return;
  }
  // Without native menus there is nothing to open and the click has no effect.
  if (QMenu* menu = pickerMenu()) {
    menu->popup(mapToGlobal(QPoint(0, height())));
  }
}

void ChangeLegend::paintEvent(QPaintEvent*) {
  if (!shows(model_)) return;
  const kit::Tokens::Palette& t = Tokens();
  const kit::CompareText::Legend rows =
      kit::CompareText::legend(model_.anyUnsure());
  const QString picker = pickerText();
  const LegendPlaces places = Place(picker, rows);
  QPainter painter(this);
  painter.setFont(LegendFont());
  const double h = height();
  painter.setPen(Colour(t.ink));
  painter.drawText(QRectF(0, 0, places.chevron, h),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, picker);
  const QSizeF chevron = ChevronSize();
  Glyphs::draw(
      painter, Glyphs::Symbol::chevronDown,
      QRectF(QPointF(places.chevron, (h - chevron.height()) / 2), chevron),
      Colour(t.ink2), Fonts::Weight::semibold);
  // places was built from these same rows, so both lists have the same length and order.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = places.rows[i];
    LegendSwatch::draw(painter, QPointF(x, (h - LegendSwatch::kHeight) / 2),
                       rows[i].first, t);
    painter.setPen(Colour(t.ink2));
    // The text is left-aligned, so the 1000 only has to reach past its end.
    painter.drawText(
        QRectF(x + LegendSwatch::kWidth + kLegendSwatchGap, 0, 1000, h),
        Qt::AlignLeft | Qt::AlignVCenter, Q(rows[i].second));
  }
}

}  // namespace brevane::ui
