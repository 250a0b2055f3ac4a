/*
 * Lays out the main window as one vertical stack and decides which of its rows show. The
 * constructor makes the rows once; after that, model signals lead to refresh(), which computes the
 * visibility flags with rows() and applies them to the existing widgets. It also passes the
 * refresh on to the chart area, which has no connections of its own. The update banner stays
 * outside the stack and is placed by hand over the bottom edge, while the sheets follow the model
 * through their own object.
 */
#include "app/ui/main/main_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/model/app_model.h"
#include "app/ui/chart/breadcrumb_bar.h"
#include "app/ui/chart/change_legend.h"
#include "app/ui/history/history_bar_view.h"
#include "app/ui/history/time_bar.h"
#include "app/ui/main/background_watch_card.h"
#include "app/ui/main/main_sheets.h"
#include "app/ui/main/permissions_banner.h"
#include "app/ui/main/row_gate.h"
#include "app/ui/scan/never_scanned_row.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/focus_ring.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/measured.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/top/culprits_strip.h"
// Before the top bar's header, which needs the popover whole.
#include "app/ui/forecast/forecast_popover.h"
#include "app/ui/main/update_banner.h"
#include "app/ui/scan/unmeasured_row.h"
#include "app/ui/top/top_bar.h"

namespace brevane::ui {
namespace {

// The stack's room inside the window.
constexpr int kSideMargin = 22;
constexpr int kTopMargin = 12;
constexpr int kBottomMargin = 14;
constexpr int kCrumbsSpacing = 12;

// A row of a fixed height across the window.
QWidget* FixedRow(QWidget* row, int height) {
  row->setFixedHeight(height);
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return row;
}

}  // namespace

MessageLine::MessageLine(QWidget* parent) : QWidget(parent) {
  // The width hint is ignored so that a long message can't widen the window; shown() cuts it to
  // the width it gets.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setFixedHeight(QFontMetrics(Fonts::sans(11)).height());
}

void MessageLine::setText(const QString& text) {
  text_ = text;
  // The accessible name carries the whole text, even when the painted line is elided.
  setAccessibleName(text);
  update();
}

QString MessageLine::shown() const {
  // Must use the same font as paintEvent(), or the cut would not fit the painted text.
  return QFontMetrics(Fonts::sans(11))
      .elidedText(text_, Qt::ElideRight, width());
}

void MessageLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(Fonts::sans(11));
  painter.setPen(Colour(kit::Tokens::dark.signal));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
}

// Depends on its arguments alone and touches no widget. While an interactive window is deciding a
// review, for example, noticeRows and backgroundWatchCard are false but permissionsBanner stays
// true.
MainView::Rows MainView::rows(const model::AppModel& model, bool interactive) {
  Rows rows;
  rows.strip = !model.culprits().empty();
  rows.message = model.message().has_value();
  rows.noticeRows = !model.deciding();
  rows.permissionsBanner = interactive || model.snapshotOnly;
  // Off screen the card has a place only when the agent carries a preview.
  rows.backgroundWatchCard =
      !model.deciding() && (interactive || model.agent->preview.has_value());
  rows.historyBar = model.history().has_value();
  return rows;
}

MainView::MainView(model::AppModel& model, bool interactive, ViewEnv env,
                   QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive) {
  setObjectName(QStringLiteral("MainView"));
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(kSideMargin, kTopMargin, kSideMargin,
                             kBottomMargin);
  stack_->setSpacing(kSpacing);

  topBar_ = new TopBar(model_, interactive_, t, env, this);
  FixedRow(topBar_, kTopBarHeight);
  measured(*topBar_, "topbar");
  stack_->addWidget(topBar_);
  strip_ = new CulpritsStrip(model_, interactive_, this);
  FixedRow(strip_, kStripHeight);
  measured(*strip_, "strip");
  stack_->addWidget(strip_);

  crumbs_ = FixedRow(new QWidget(this), kCrumbsHeight);
  auto* crumbsRow = new QHBoxLayout(crumbs_);
  crumbsRow->setContentsMargins(0, 0, 0, 0);
  crumbsRow->setSpacing(kCrumbsSpacing);
  auto* crumbBar = new BreadcrumbBar(model_, crumbs_);
  // With no minimum and an ignored width hint, a deep path can't push the legend out or widen the
  // window.
  crumbBar->setMinimumWidth(0);
  crumbBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  crumbsRow->addWidget(crumbBar, 1);
  // The legend keeps its size; the crumbs give way.
  auto* legend = new ChangeLegend(model_, env, crumbs_);
  legend->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  crumbsRow->addWidget(legend, 0, Qt::AlignVCenter);
  stack_->addWidget(crumbs_);

  message_ = new MessageLine(this);
  stack_->addWidget(message_);

  chartArea_ = new ChartArea(model_, interactive_, env, this);
  // The only stack item with a stretch factor, so the chart area takes the height the other rows
  // leave and grows when one of them hides.
  stack_->addWidget(chartArea_, 1);

  unmeasured_ = new RowGate(new UnmeasuredRow(model_, t), this);
  stack_->addWidget(unmeasured_);
  neverScanned_ = new RowGate(new NeverScannedRow(model_, t), this);
  stack_->addWidget(neverScanned_);
  auto* banner = new PermissionsBanner(model_, t);
  // The gate is handed the banner's own shows() besides the open flag that refresh() sets; the
  // watch card below works the same way.
  banner_ = new RowGate(banner, this, [banner] { return banner->shows(); });
  stack_->addWidget(banner_);
  auto* card = new BackgroundWatchCard(
      *model_.agent, t,
      [this](model::Task<void> task) { model_.run(std::move(task)); },
      model_.surroundings().env);
  watchCard_ = new RowGate(card, this, [card] { return card->shows(); });
  stack_->addWidget(watchCard_);

  historyBar_ =
      FixedRow(new HistoryBarView(model_, interactive_, this), kBarHeight);
  stack_->addWidget(historyBar_);
  timeBar_ = FixedRow(new TimeBar(model_, interactive_, this), kBarHeight);
  stack_->addWidget(timeBar_);

  // Only an interactive window has an update banner, so updateBanner_ may be null. Being outside
  // the layout, it needs placing again whenever it asks for a relayout or the window resizes.
  if (interactive_) {
    updateBanner_ = new UpdateBanner(nullptr, this,
                                     [this] { return model_.reducesMotion(); });
    connect(updateBanner_, &UpdateBanner::relayout, this,
            &MainView::placeUpdateBanner);
  }
  sheets_ = std::make_unique<MainSheets>(model_, interactive_, *this);

  using M = model::AppModel;
  // These signals stand for what rows() and the chart area read. A condition added to either needs
  // its signal here, or the view keeps showing the old state.
  for (auto signal :
       {&M::culpritsChanged, &M::messageChanged, &M::decidingChanged,
        &M::reviewChanged, &M::showWumpChanged, &M::noIndexChanged,
        &M::treeChanged, &M::scanChanged, &M::historyChanged}) {
    connect(&model_, signal, this, &MainView::refresh);
  }
  // The rows' visibility has not been set up to this point, so the first refresh brings them in
  // line with the model.
  refresh();
  // Over every control of the window: made last, so it lies on top.
  if (interactive_) new FocusRing(*this);
}

// Defined here, where MainSheets is a complete type, as the unique_ptr needs in order to delete
// it.
MainView::~MainView() = default;

void MainView::refresh() {
  const Rows shown = rows(model_, interactive_);
  strip_->setVisible(shown.strip);
  message_->setVisible(shown.message);
  // No message gives an empty text, which also clears the accessible name of the hidden line.
  message_->setText(OutsideText(model_.message().value_or(std::string())));
  chartArea_->refresh();
  unmeasured_->setOpen(shown.noticeRows);
  neverScanned_->setOpen(shown.noticeRows);
  banner_->setOpen(shown.permissionsBanner);
  watchCard_->setOpen(shown.backgroundWatchCard);
  historyBar_->setVisible(shown.historyBar);
  // Exactly one of the two bars shows. Both are kBarHeight tall, so the swap doesn't move the
  // chart.
  timeBar_->setVisible(!shown.historyBar);
}

void MainView::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Colour(kit::Tokens::dark.bg));
}

void MainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeUpdateBanner();
}

void MainView::placeUpdateBanner() {
  if (updateBanner_ == nullptr) return;
  // Over the window's bottom edge, centred.
  const QSize size = updateBanner_->sizeFor(width()).boundedTo(this->size());
  // Bounded to the view first, so neither coordinate goes negative. A 400 x 60 banner in a 1000 x
  // 700 view lands at (300, 640).
  updateBanner_->setGeometry((width() - size.width()) / 2,
                             height() - size.height(), size.width(),
                             size.height());
  updateBanner_->raise();
}

}  // namespace brevane::ui
