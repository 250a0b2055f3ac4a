/*
 * Lays out a caption and the horizon chips above a pig that the view's own motion paints. Model
 * changes refresh the caption and ask for a repaint, and each paint steps the motion with the
 * current time, fullness and forecast. Since only painting can change whether the pig has fallen,
 * the caption is worked out both on model changes and after each painted frame.
 */
#include "app/ui/pig/voxel_wump_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <random>

#include "app/model/app_model.h"
#include "app/texts/wump_caption.h"
#include "app/ui/pig/horizon_chips.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/spin_driver.h"

namespace brevane::ui {
namespace {

constexpr int kPadding = 14;

std::uint64_t FreshSeed() {
  std::random_device device;
  // Each draw gives 32 bits, so two fill the halves of the 64-bit seed.
  return (std::uint64_t{device()} << 32) | device();
}

}  // namespace

VoxelWumpView::VoxelWumpView(model::AppModel& model, bool animate,
                             kit::Tokens::Palette t, QWidget* parent,
                             std::optional<std::uint64_t> seed)
    : QWidget(parent),
      model_(model),
      animate_(animate),
      t_(t),
      motion_(seed ? *seed : FreshSeed()) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  auto* row = new QHBoxLayout;
  caption_ = PlainLabel(QString(), Fonts::mono(12), Colour(t_.ink2), this);
  // A narrow view cuts the caption rather than growing for it.
  caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(caption_, 1, Qt::AlignTop);
  chips_ = new HorizonChips(model_, kit::Tokens::dark, this);
  row->addWidget(chips_, 0, Qt::AlignTop);
  stack->addLayout(row);
  stack->addStretch(1);

  // The driver gets a function, not a value, so it can ask for the current setting later. The
  // model is held by reference and must outlive the view.
  driver_ = new SpinDriver(*this, animate_,
                           [&model] { return model.reducesMotion(); });
  for (auto changed :
       {&model::AppModel::availChanged, &model::AppModel::capacityChanged,
        &model::AppModel::forecastChanged,
        &model::AppModel::wumpHorizonChanged}) {
    connect(&model_, changed, this, [this] { refresh(); });
  }
  connect(&model_, &model::AppModel::reduceMotionChanged, this, [this] {
    // The repaint matters when motion is switched off: with no timer running, this frame puts the
    // pig in its end state.
    driver_->start();
    update();
  });
  refresh();
}

bool VoxelWumpView::still() const {
  return !animate_ || model_.reducesMotion();
}

std::optional<double> VoxelWumpView::etaHours() const {
  const auto& forecast = model_.forecast();
  if (!forecast || forecast->filling != true || !forecast->etaFullS) {
    return std::nullopt;
  }
  // Seconds to hours: 172800 s becomes 48.
  return *forecast->etaFullS / 3600;
}

void VoxelWumpView::refresh() {
  updateCaption();
  update();
}

void VoxelWumpView::updateCaption() {
  const QString text = QString::fromStdString(
      kit::WumpCaption(model_.usedFraction(), etaHours(), model_.wumpHorizon(),
                       motion_.fallen()));
  // Runs after each paint, so an unchanged text stops here instead of touching the label and the
  // accessible name every frame.
  if (text == caption_->text()) return;
  caption_->setText(text);
  setAccessibleName("The pig as blocks: " + text);
}

void VoxelWumpView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto clock = model_.clock();
  motion_.frame(painter, size(),
                clock ? clock->monotonic() : std::chrono::steady_clock::now(),
                model_.usedFraction(), etaHours(), model_.wumpHorizon(),
                still());
  // The state word follows the motion, which has just stepped.
  updateCaption();
}

}  // namespace brevane::ui
