/*
 * Shows either a message or the forecast card, depending on what the model holds. Showing the
 * popover starts a load; when the model reports a new series or error, refresh creates or updates
 * the card, or rewrites the message. A window picked in the card goes to the model first, and the
 * model's change signal then comes back to move the card and start the next load. The card is made
 * once, from the first series, and reused afterwards.
 */
#include "app/ui/forecast/forecast_popover.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/bundle/home_folder.h"
#include "app/bundle/update_log.h"
#include "app/chart/tokens.h"
#include "app/model/app_model.h"
#include "app/ui/forecast/forecast_graph.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

constexpr int kMessagePadding = 24;
const char* const kLoadingText = "Loading the forecast…";

}  // namespace

ForecastPopover::ForecastPopover(model::AppModel& model,
                                 const ReduceMotion* motion, QWidget* parent)
    : QWidget(parent), model_(model), motion_(motion) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Ties the popover's size to the layout's size hint, so it resizes when the card takes the
  // message's place.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  message_ = PlainLabel(QString(), this);
  message_->setFont(Fonts::sans(13));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setFixedWidth(kTextWidth - 2 * kMessagePadding);
  QPalette text = message_->palette();
  text.setColor(QPalette::WindowText, Colour(kit::Tokens::dark.ink2));
  message_->setPalette(text);
  layout->addWidget(message_);
  using M = model::AppModel;
  connect(&model_, &M::forecastSeriesChanged, this, &ForecastPopover::refresh);
  connect(&model_, &M::forecastSeriesErrorChanged, this,
          &ForecastPopover::refresh);
  // The card switches at once with the series it has, before the new one arrives. A hidden popover
  // skips the load because showEvent starts one anyway.
  connect(&model_, &M::forecastWindowChanged, this, [this] {
    if (graph_) graph_->setWindow(model_.forecastWindow());
    if (isVisible()) load();
  });
  refresh();
}

ForecastPopover::~ForecastPopover() = default;

std::function<bool()> ForecastPopover::reduced() const {
  // Without a wish of its own, the one the model follows (the app's).
  if (motion_) return [motion = motion_] { return motion->reduced(); };
  // Captures the model and not this popover, so the answer is read afresh on each call and the
  // model must outlive the function.
  return [&model = model_] { return model.reducesMotion(); };
}

void ForecastPopover::popUp(QWidget& anchor) {
  // Has to come before move and show: changing the parent hides the widget, and the popup flag
  // makes it a window placed in screen coordinates.
  setParent(&anchor, Qt::Popup);
  move(anchor.mapToGlobal(QPoint(0, anchor.height())));
  show();
}

void ForecastPopover::refresh() {
  const auto& series = model_.forecastSeries();
  if (series && !graph_) {
    graph_ = new ForecastGraph(*series, true, model_.forecastWindow(),
                               model::HomeFolder(kit::processEnv),
                               kit::Tokens::dark, reduced(), {}, this);
    connect(graph_, &ForecastGraph::windowPicked, this,
            [this](model::ForecastWindow w) { model_.setForecastWindow(w); });
    layout()->addWidget(graph_);
    // A child added to a parent that is already visible stays hidden until it is shown.
    graph_->show();
  } else if (series) {
    graph_->setSeries(*series);
  }
  message_->setVisible(!graph_);
  if (!graph_) {
    const auto& error = model_.forecastSeriesError();
    message_->setText(error ? OutsideText(*error) : QString(kLoadingText));
    // A wrapped label's height follows from its width only when asked.
    message_->setFixedHeight(
        message_->heightForWidth(kTextWidth - 2 * kMessagePadding));
  }
  // The message is padded; the card brings its own insets.
  const int padding = graph_ ? 0 : kMessagePadding;
  layout()->setContentsMargins(padding, padding, padding, padding);
  // The new margins and visibility must reach the layout before adjustSize reads its size hint.
  layout()->activate();
  adjustSize();
}

void ForecastPopover::load() {
  // A newer window wins: the older load ends where it waits.
  loading_.cancel();
  ++loads_;
  loading_ = tasks_.spawn(model_.loadForecastSeries());
}

void ForecastPopover::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

void ForecastPopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Nobody is looking any more, so the pending load is dropped; showing again starts a new one.
  loading_.cancel();
  model_.setShowForecast(false);
}

void ForecastPopover::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Colour(kit::Tokens::dark.surface));
}

}  // namespace brevane::ui
