/*
 * Stacks a content widget, an optional scan loader, the viewing chip and an outline in one grid
 * cell. refresh() asks contentFor() and showsLoader() what the model calls for now, replaces only
 * the widgets whose choice changed, and lets restack() restore the stacking order. Nothing here
 * listens to the model, so the owner must call refresh() after each change that matters.
 */
#include "app/ui/main/chart_area.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/model/app_model.h"
#include "app/ui/chart/instrument_view.h"
#include "app/ui/chart/viewing_chip.h"
#include "app/ui/main/permissions_review.h"
#include "app/ui/pig/voxel_wump_view.h"
#include "app/ui/scan/empty_root.h"
#include "app/ui/scan/scan_loader.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

// The inline review's room above and below.
constexpr int kReviewPad = 32;

// The area's 1 pt outline, drawn over everything inside it.
class AreaStroke : public QWidget {
 public:
  explicit AreaStroke(QWidget* parent) : QWidget(parent) {
    // The outline covers the whole area and lies on top, so without this it would take the clicks
    // meant for the chart.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Colour(kit::Tokens::dark.rule), 1));
    // Half a pixel in, the 1-wide pen covers whole pixels: a 100 x 50 widget gets edges at 0.5 and
    // 99.5 across, 0.5 and 49.5 down.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};

// The review decided inline: the full width, 32 pt of room above and
// below; scrollable in the window, top-aligned and whole in a snapshot.
QWidget* InlineReview(model::AppModel& model, QWidget* parent) {
  // Made without a parent because its owner depends on the branch below: the given parent in a
  // snapshot, the scroll area otherwise.
  auto* padded = new QWidget();
  auto* column = new QVBoxLayout(padded);
  column->setContentsMargins(0, kReviewPad, 0, kReviewPad);
  column->addWidget(
      new PermissionsReview(model, true, kit::Tokens::dark, padded), 0,
      Qt::AlignHCenter | Qt::AlignTop);
  if (model.snapshotOnly) {
    column->addStretch(1);
    padded->setParent(parent);
    return padded;
  }
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(padded);
  // The area's surface shows through (setWidget fills the widget's
  // background).
  scroll->viewport()->setAutoFillBackground(false);
  padded->setAutoFillBackground(false);
  return scroll;
}

}  // namespace

ChartArea::Content ChartArea::contentFor(const model::AppModel& model) {
  // Deciding without a review falls through, so the inline review is built only when there is one
  // to show.
  if (model.deciding() && model.review()) return Content::review;
  if (model.showWump()) return Content::wump;
  // A running scan or a present tree rules out the empty root, so starting a first scan moves the
  // area on to the chart.
  if (model.noIndex() && !model.tree() && !model.scan())
    return Content::emptyRoot;
  return Content::chart;
}

bool ChartArea::showsLoader(const model::AppModel& model) {
  // The has_value() check also guards refresh(), which dereferences the scan to build the loader.
  return model.showsBigLoader() && model.scan().has_value();
}

ChartArea::ChartArea(model::AppModel& model, bool interactive, ViewEnv env,
                     QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive), env_(env) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  layers_ = new QGridLayout(this);
  layers_->setContentsMargins(0, 0, 0, 0);
  layers_->setSpacing(0);
  chip_ = new ViewingChip(model_, interactive_, this);
  layers_->addWidget(chip_, 0, 0, Qt::AlignBottom | Qt::AlignRight);
  stroke_ = new AreaStroke(this);
  layers_->addWidget(stroke_, 0, 0);
  // The first content is made here because refresh() builds one only on a change: a
  // non-interactive chart equals the members' initial values and would leave contentWidget_ null.
  content_ = contentFor(model_);
  chartInteractive_ = interactive_ && model_.plotUsable();
  contentWidget_ = makeContent(content_, chartInteractive_);
  refresh();
}

QWidget* ChartArea::makeContent(Content content, bool chartInteractive) {
  QWidget* made = nullptr;
  switch (content) {
    case Content::review:
      made = InlineReview(model_, this);
      break;
    case Content::wump:
      made = new VoxelWumpView(model_, interactive_, kit::Tokens::dark, this);
      break;
    case Content::emptyRoot:
      made = new EmptyRoot(model_, kit::Tokens::dark, env_, this);
      break;
    case Content::chart:
      made = new InstrumentView(model_, chartInteractive, this);
      break;
  }
  layers_->addWidget(made, 0, 0);
  made->show();
  return made;
}

void ChartArea::refresh() {
  const Content content = contentFor(model_);
  const bool chartInteractive = interactive_ && model_.plotUsable();
  // The chart takes its interactive flag at construction, so a changed flag means a new chart.
  // Under another content the change is ignored, and the flag is read afresh when the chart
  // returns.
  if (content != content_ ||
      (content == Content::chart && chartInteractive != chartInteractive_)) {
    QWidget* replaced = contentWidget_;
    content_ = content;
    chartInteractive_ = chartInteractive;
    contentWidget_ = makeContent(content, chartInteractive);
    layers_->removeWidget(replaced);
    // Later: the refresh may run inside one of the old content's handlers.
    replaced->hide();
    replaced->deleteLater();
  }
  if (showsLoader(model_)) {
    if (loader_ == nullptr) {
      loader_ = new ScanLoader(model_, *model_.scan(), interactive_,
                               kit::Tokens::dark, this);
      layers_->addWidget(loader_, 0, 0, Qt::AlignCenter);
      loader_->show();
    }
  } else if (loader_ != nullptr) {
    // Deletion is deferred, but loader_ is cleared at once, so loader() and the next refresh()
    // don't see the outgoing widget.
    layers_->removeWidget(loader_);
    loader_->hide();
    loader_->deleteLater();
    loader_ = nullptr;
  }
  // A newly made child starts above its siblings, so the order is restored after any swap.
  restack();
}

void ChartArea::restack() {
  // Bottom to top: the content, the loader, the chip, the outline.
  if (loader_ != nullptr) loader_->raise();
  chip_->raise();
  stroke_->raise();
}

void ChartArea::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Colour(kit::Tokens::dark.surface));
}

}  // namespace brevane::ui
