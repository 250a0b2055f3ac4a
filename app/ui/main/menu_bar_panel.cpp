/*
 * Draws the small panel with free space, forecast, strongest grower, permissions line and buttons,
 * all read from the app model. No widget is updated in place: each connected model signal runs
 * refresh, which retires the old content and builds a new one from the model's current values.
 * Clicks go back to the model or out through the actions, which may be unset. A snapshot panel
 * keeps openMain from opening a window and takes the model's root as the home folder.
 */
#include "app/ui/main/menu_bar_panel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/format/format.h"
#include "app/model/app_model.h"
#include "app/privacy/privacy_text.h"
#include "app/texts/growers.h"
#include "app/ui/main/permission_parts.h"
#include "app/ui/main/permissions_banner.h"
#include "app/ui/pig/pig_view.h"
#include "app/ui/scan/scan_level_menu.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {
namespace {

// The inner width is the panel's less 28, the padding on both sides. The permissions line and the
// note on approximate growth are held to it.
constexpr int kMenuPad = 14;
constexpr int kMenuInner = MenuBarPanel::kWidth - 2 * kMenuPad;

// The used share as a whole percentage, halves away from zero.
long Percent(double used) { return std::lround(used * 100); }

}  // namespace

// Used is a share of one, not a percentage: 0.125 becomes 12.5 and is read out as 13 percent. The
// height of 8 leaves 2 above and below the bar of 4, which only the mark's tick fills.
UsageBar::UsageBar(double used, kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), used_(used), t_(t) {
  setFixedHeight(8);
  setAccessibleName(QString::number(Percent(used)) + " percent used");
}

void UsageBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double w = width();
  const QRectF bar(0, 2, w, 4);
  painter.fillRect(bar, Colour(t_.rule));
  painter.fillRect(QRectF(0, 2, w * std::min(used_, kMark), 4),
                   Colour(t_.ink2));
  // The ink part stops at the mark and the signal part starts there, so together they span the
  // width times the used share. With 0.95 used, if that is past the mark, a bar 200 wide is filled
  // to 190.
  if (used_ > kMark) {
    painter.fillRect(QRectF(w * kMark, 2, w * (used_ - kMark), 4),
                     Colour(t_.signal));
  }
  // Drawn last so that neither fill covers it. The floor keeps the one-wide tick on a whole
  // coordinate.
  painter.fillRect(QRectF(std::floor(w * kMark), 0, 1, 8), Colour(t_.ink));
}

MenuBarPanel::MenuBarPanel(model::AppModel& model, bool snapshot,
                           MenuBarPanelActions actions, kit::Tokens::Palette t,
                           QWidget* parent)
    : QWidget(parent),
      model_(model),
      snapshot_(snapshot),
      actions_(std::move(actions)),
      t_(t) {
  TakeTokenPalette(*this, t_);
  setFixedWidth(kWidth);
  auto* frame = new QVBoxLayout(this);
  // The content brings its own padding, so the outer layout adds none.
  frame->setContentsMargins(0, 0, 0, 0);
  using M = model::AppModel;
  // A value shown in the panel follows the model only through these signals. A new row that reads
  // something else needs its signal added here, or it stays stale until another one fires.
  for (auto signal : {&M::availChanged, &M::capacityChanged,
                      &M::forecastChanged, &M::culpritsChanged, &M::scanChanged,
                      &M::decidingChanged, &M::privacyChanged}) {
    connect(&model_, signal, this, &MenuBarPanel::refresh);
  }
  refresh();
}

void MenuBarPanel::openMain() {
  // A snapshot opens no window, and an unset action is passed over.
  if (!snapshot_ && actions_.openMain) actions_.openMain();
}

void MenuBarPanel::refresh() {
  // A refresh can start inside a click on one of the old buttons, when the handler changes the
  // model. Deleting the content at once would destroy the button while it is still emitting, so
  // deletion waits for the event loop. Hiding it first takes it out of sight and out of the
  // layout's reckoning.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(kMenuPad, kMenuPad, kMenuPad, kMenuPad);
  column->setSpacing(12);
  const QColor ink = Colour(t_.ink), ink2 = Colour(t_.ink2);

  // Header: the pig and the free space.
  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  const bool popping = model_.pigWeight() == kit::PigWeight::popping;
  header->addWidget(new PigView(model_.displayFatness(), 44,
                                popping ? Colour(t_.signal) : ink));
  auto* free = new QVBoxLayout();
  free->setSpacing(2);
  free->addWidget(PermissionText(
      model_.avail() ? OutsideText(kit::Format::size(*model_.avail())) + " free"
                     : QString("Free space unknown"),
      20, Fonts::Weight::semibold, ink, kNoWrap));
  // Without a capacity there is no total to compare with, so the second line is left out.
  if (model_.capacity()) {
    free->addWidget(PermissionText(
        "of " + OutsideText(kit::Format::size(*model_.capacity())) + ", " +
            QString::number(Percent(model_.usedFraction())) + " % used",
        12, Fonts::Weight::regular, ink2, kNoWrap));
  }
  header->addLayout(free, 1);
  column->addLayout(header);
  column->addWidget(new UsageBar(model_.usedFraction(), t_));

  // The forecast in a line; a click shows its graph in the main window.
  const std::optional<kit::StatusText::Banner> banner =
      kit::StatusText::banner(model_.forecast(), std::nullopt);
  using Tone = kit::StatusText::Tone;
  // No banner counts as ok, so the swatch takes the quiet rule colour beside the "collecting
  // history" text.
  const Tone tone = banner ? banner->tone : Tone::ok;
  auto* forecast = new QHBoxLayout();
  forecast->setSpacing(8);
  auto* swatch = new QWidget();
  swatch->setFixedSize(2, 16);
  swatch->setAutoFillBackground(true);
  QPalette sw = swatch->palette();
  sw.setColor(QPalette::Window, tone == Tone::ok      ? Colour(t_.rule)
                                : tone == Tone::watch ? ink2
                                                      : Colour(t_.signal));
  swatch->setPalette(sw);
  forecast->addWidget(swatch);
  PanelButton* graph = PermissionButton(
      banner ? OutsideText(banner->text)
             : QString("Forecast: collecting history"),
      ButtonRole::plain, t_, this, [this] {
        openMain();
        // The delay gives the main window 300 ms to come up before the graph is asked for. The
        // timer hangs on the model and captures only the model, so it outlives this panel and is
        // dropped if the model goes first.
        QTimer::singleShot(300, &model_,
                           [model = &model_] { model->setShowForecast(true); });
      });
  graph->setToolTip(PlainToolTip("Show the forecast as a graph"));
  forecast->addWidget(graph);
  forecast->addStretch(1);
  column->addLayout(forecast);
  column->addWidget(RuleLine(t_));

  // The folder that grew most today.
  auto* grower = new QVBoxLayout();
  grower->setSpacing(6);
  grower->addWidget(PermissionText("Growing most today", 11,
                                   Fonts::Weight::medium, ink2, kNoWrap));
  std::optional<kit::GrowthReport> report;
  if (auto it = model_.culprits().find("24h"); it != model_.culprits().end())
    report = it->second;
  // A snapshot must not depend on the account it is rendered under, so the model's root stands in
  // for the home folder.
  const std::string home =
      snapshot_ ? model_.root() : QDir::homePath().toStdString();
  const std::vector<kit::Growers::Grower> top =
      kit::Growers::top(report, 3, home);
  if (!top.empty()) {
    // Only the first grower gets a row. The click handler copies it, because the list ends with
    // this call while the button lives on.
    const kit::Growers::Grower& g = top.front();
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    PanelButton* name = PermissionButton(OutsideText(g.name), ButtonRole::plain,
                                         t_, this, [this, g] {
                                           if (!g.path) return;
                                           openMain();
                                           model_.zoom(*g.path, false);
                                         });
    // A grower without a path has nowhere to zoom to, so its name is shown but cannot be clicked.
    name->setEnabled(g.path.has_value());
    if (g.path) {
      name->setToolTip(
          PlainToolTip("Open " + OutsideText(*g.path) + " in Brevane"));
    }
    row->addWidget(name);
    if (!g.detail.empty()) {
      row->addWidget(PermissionText(OutsideText(g.detail), 11,
                                    Fonts::Weight::regular, ink2, kNoWrap));
    }
    row->addStretch(1);
    QLabel* delta =
        PlainLabel(OutsideText(g.delta), Fonts::mono(13, Fonts::Weight::medium),
                   Colour(t_.signal), nullptr);
    row->addWidget(delta);
    grower->addLayout(row);
  } else {
    // Two different empty cases: a report with history but no grower, and no report or one without
    // history to compare.
    grower->addWidget(PermissionText(
        report && report->hasHistory() ? "Nothing growing above 256 MB"
                                       : "No history yet (needs two saved "
                                         "scans)",
        12, Fonts::Weight::regular, ink2, kNoWrap));
  }
  if (kit::Growers::anyApproximate(report)) {
    grower->addWidget(
        PermissionText("Some growth is approximate until the next full scan",
                       11, Fonts::Weight::regular, ink2, kMenuInner));
  }
  column->addLayout(grower);

  // The content owns the line even when it is not laid out, so it goes away with the next refresh.
  // It must then be hidden explicitly, or it would appear at the content's top left corner when
  // the content is shown.
  auto* line = new PermissionsPanelLine(
      model_, t_, [this] { openMain(); }, content_);
  line->setFixedWidth(kMenuInner);
  if (line->shows()) {
    column->addWidget(line);
  } else {
    line->hide();
  }
  column->addWidget(RuleLine(t_));

  // The buttons.
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(6);
  buttons->addWidget(PermissionButton("Open Brevane", ButtonRole::defaultAction,
                                      t_, this, [this] { openMain(); }));
  auto* scanGroup = new QWidget();
  auto* scan = new QHBoxLayout(scanGroup);
  scan->setContentsMargins(0, 0, 0, 0);
  scan->setSpacing(4);
  scan->addWidget(PermissionButton(
      model_.scan() ? "Scanning\u2026" : "Scan now", ButtonRole::plain, t_,
      this,
      [this] { model_.rescan(std::nullopt, kit::Throttle::none, false); }));
  scan->addWidget(new ScanLevelMenu(model_, ViewEnv{}, t_));
  // Disabling the group blocks the scan button and the level menu together, during a scan and
  // while deciding. Only the second case gets a tooltip, as the button's own title already tells
  // of a running scan.
  scanGroup->setEnabled(!model_.scan() && !model_.deciding());
  if (model_.deciding()) {
    scanGroup->setToolTip(PlainToolTip(kit::PrivacyText::kScanBlocked));
  }
  buttons->addWidget(scanGroup);
  PanelButton* gear =
      PermissionButton(QString(), ButtonRole::plain, t_, this, [this] {
        if (actions_.openSettings) actions_.openSettings();
      });
  gear->setToolTip(PlainToolTip("Settings\u2026"));
  // The button has no title, so a screen reader needs this name.
  gear->setAccessibleName("Settings");
  // As tall as the titled buttons, the gear in its middle.
  const int tall = gear->style().sizeFor("Quit").height();
  gear->setFixedSize(12 + 2 * PanelButtonStyle::kPadX, tall);
  auto* gearLayout = new QHBoxLayout(gear);
  gearLayout->setContentsMargins(0, 0, 0, 0);
  gearLayout->addWidget(new SymbolView(Glyphs::Symbol::gearshape, 12, ink), 0,
                        Qt::AlignCenter);
  buttons->addWidget(gear);
  buttons->addStretch(1);
  buttons->addWidget(
      PermissionButton("Quit", ButtonRole::plain, t_, this, [this] {
        if (actions_.quit) actions_.quit();
      }));
  column->addLayout(buttons);

  layout()->addWidget(content_);
  // The height is fixed anew on each refresh, since optional rows come and go. The content is
  // shown explicitly because a child added to a parent already on screen starts hidden.
  setFixedHeight(column->totalSizeHint().height());
  content_->show();
}

// The pointers belong to the current content and must not be kept across a refresh, which replaces
// every button.
std::vector<PanelButton*> MenuBarPanel::buttons() const {
  return ContentButtons(content_);
}

QStringList MenuBarPanel::texts() const { return ContentTexts(content_); }

}  // namespace brevane::ui
