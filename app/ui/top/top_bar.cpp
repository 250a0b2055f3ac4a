/*
 * Lays out the top bar and connects it to the model. Changes of the model's values run refresh(),
 * which pushes them into the pig, gauge, status and scan button, while the rescan's chip and the
 * forecast popover have handlers of their own. The constructor creates the widgets first, then
 * connects the signals, then calls refresh() and refreshChip() once, because both handlers use
 * those widgets. A wish to show the forecast can come before the bar is on screen, so showEvent()
 * looks at it again.
 */
#include "app/ui/top/top_bar.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "app/model/app_model.h"
#include "app/ui/forecast/forecast_popover.h"
#include "app/ui/pig/pig_view.h"
#include "app/ui/scan/scan_chip.h"
#include "app/ui/scan/scan_now_button.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/glyphs.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/plot_text.h"
#include "app/ui/top/forecast_status_button.h"
#include "app/ui/top/gauge_view.h"
#include "app/ui/top/mode_tabs.h"

namespace brevane::ui {
namespace {

constexpr int kRowSpacing = 16;
constexpr double kPigHeight = 40;
// The folder symbol at the desktop's body text size.
constexpr int kFolderPixels = 13;

// The folder chooser's button: the folder symbol alone, in ink.
class FolderButton : public QAbstractButton {
 public:
  FolderButton(const kit::Tokens::Palette& t, QWidget* parent)
      : QAbstractButton(parent), colour_(Colour(t.ink)) {
    setToolTip(PlainToolTip(TopBar::kFolderHelp));
    setAccessibleName(TopBar::kFolderHelp);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    // Whole pixels, rounded up so that the glyph is not cut: 13.2 becomes 14.
    const QSizeF glyph = Glyphs::size(Glyphs::Symbol::folder, kFolderPixels);
    return {static_cast<int>(std::ceil(glyph.width())),
            static_cast<int>(std::ceil(glyph.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Glyphs::draw(painter, Glyphs::Symbol::folder, QRectF(rect()), colour_);
  }

 private:
  const QColor colour_;
};

// False without a forecast, and also when the forecast leaves its filling flag unset.
bool Filling(const model::AppModel& model) {
  return model.forecast() && model.forecast()->filling.value_or(false);
}

}  // namespace

TopBar::TopBar(model::AppModel& model, bool interactive, kit::Tokens::Palette t,
               ViewEnv env, QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive), t_(t) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(kRowSpacing);

  // The pig takes no pointer of its own; its holder carries the help.
  pigHolder_ = new QWidget(this);
  auto* pigBox = new QHBoxLayout(pigHolder_);
  pigBox->setContentsMargins(0, 0, 0, 0);
  pig_ = new PigView(model_.displayFatness(), kPigHeight, Colour(t_.ink),
                     pigHolder_);
  pigBox->addWidget(pig_);
  row_->addWidget(pigHolder_, 0, Qt::AlignVCenter);

  gauge_ = new GaugeView(model_.usedFraction(), Filling(model_),
                         kit::Tokens::dark, this);
  gauge_->setFixedSize(GaugeView::kWidth, GaugeView::kHeight);
  row_->addWidget(gauge_, 0, Qt::AlignVCenter);

  status_ = new ForecastStatusButton(model_, t_, this);
  row_->addWidget(status_, 0, Qt::AlignVCenter);

  // Takes up the spare width, which pushes the tabs, folder and scan button to the trailing edge.
  row_->addStretch(1);

  tabs_ = new ModeTabs(model_, kit::Tokens::dark, this);
  row_->addWidget(tabs_, 0, Qt::AlignVCenter);

  folder_ = new FolderButton(t_, this);
  // Off screen the button stays enabled and still receives the click; the check here is what makes
  // it do nothing.
  connect(folder_, &QAbstractButton::clicked, this, [this] {
    if (interactive_) chooseFolder();
  });
  row_->addWidget(folder_, 0, Qt::AlignVCenter);

  scan_ = new ScanNowButton(model_, interactive_, kit::Tokens::dark, env, this);
  row_->addWidget(scan_, 0, Qt::AlignVCenter);

  using M = model::AppModel;
  // The braced list has one element type, so a signal fits in this loop only if its signature
  // matches the others'.
  for (auto changed :
       {&M::shownFatnessChanged, &M::availChanged, &M::capacityChanged,
        &M::forecastChanged, &M::forecastSeriesChanged,
        &M::forecastWindowChanged, &M::scanHistoryChanged, &M::lastScanChanged,
        &M::decidingChanged}) {
    connect(&model_, changed, this, &TopBar::refresh);
  }
  connect(&model_, &M::scanChipChanged, this, &TopBar::refreshChip);
  connect(&model_, &M::showForecastChanged, this, &TopBar::followShowForecast);
  refresh();
  refreshChip();
}

TopBar::~TopBar() = default;

ForecastPopover* TopBar::popover() const { return popover_; }

void TopBar::refresh() {
  const bool popping = model_.pigWeight() == kit::PigWeight::popping;
  pig_->set(model_.displayFatness(), Colour(popping ? t_.signal : t_.ink));
  // kPigHelp begins with a full stop, which ends the free space line: "10 GB free of 500 GB" and
  // ". The pig gets fatter ..." read as two sentences.
  pigHolder_->setToolTip(
      PlainToolTip(Q(model_.freeSpaceLine()) + QString(kPigHelp)));
  gauge_->set(model_.usedFraction(), Filling(model_));
  status_->refresh();
  scan_->setVisible(!model_.deciding());
}

// Makes the chip widget match the model's optional chip. An equal chip keeps its widget; a
// different one is replaced by a new widget rather than updated, and none removes it.
void TopBar::refreshChip() {
  const std::optional<kit::ScanTransition::Chip>& chip = model_.scanChip();
  if (chip_ != nullptr && chip && chip_->chip() == *chip) return;
  // Deleting the widget also takes it out of the row. The pointer is cleared at once because
  // scanChip() hands it out and the early return below would leave it dangling.
  delete chip_;
  chip_ = nullptr;
  if (!chip) return;
  chip_ = new ScanChip(
      *chip,
      [this] {
        if (interactive_) model_.zoomToScanChip();
      },
      kit::Tokens::dark, this);
  // After the pig, the gauge and the status.
  row_->insertWidget(3, chip_, 0, Qt::AlignVCenter);
}

// Brings the popover in line with the model's flag, in both directions. The visibility checks make
// a repeated call harmless: a popover already in the wanted state is left as it is.
void TopBar::followShowForecast() {
  if (!model_.showForecast()) {
    if (popover_ && popover_->isVisible()) popover_->hide();
    return;
  }
  // Shown under the status button once the bar itself is on screen.
  if (!isVisible() || (popover_ && popover_->isVisible())) return;
  // Created at the first showing and then reused. popover_ is a QPointer, so it turns null if the
  // popover is destroyed, and the next showing makes another.
  if (!popover_) popover_ = new ForecastPopover(model_);
  popover_->popUp(*status_);
}

// Qt marks the widget visible before it delivers this event, so a request that
// followShowForecast() turned down earlier now passes its isVisible() test.
void TopBar::showEvent(QShowEvent*) { followShowForecast(); }

std::optional<QString> TopBar::chooseWithDialog(QWidget* parent,
                                                QString start) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setDirectory(start);
  // exec() blocks in a nested event loop until the dialog closes.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front();
}

// Does not look at interactive_; the button's click handler does that before calling. The start
// folder is the model's root, decoded from its bytes to a QString.
void TopBar::chooseFolder() {
  const std::optional<QString> chosen = chooser_(
      this, QFile::decodeName(QByteArray::fromStdString(model_.root())));
  // Cancelling keeps the current root. A chosen folder is not compared with it, so picking the
  // same one loads it again.
  if (!chosen) return;
  // A file name is bytes: the model loads the path as the file system
  // spells it.
  model_.run(model_.load(QFile::encodeName(*chosen).toStdString()));
}

}  // namespace brevane::ui
