/*
 * Builds and paints the segmented tab control and keeps its selection in step with the model. A
 * click changes no tab by itself: it calls a setter of the model, the model's change signal runs
 * follow(), and follow() writes the checked state that ModeTab paints from. A change made
 * elsewhere in the model takes the same route. The tabs and separators sit in a layout, while the
 * outline lies outside it and gets its geometry from resizeEvent().
 */
#include "app/ui/top/mode_tabs.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string>

#include "app/chart/instrument.h"
#include "app/model/app_model.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

constexpr int kTabPadX = 12;
constexpr int kTabPadY = 6;

QFont TabFont() { return Fonts::mono(12, Fonts::Weight::medium); }

// One tab: its title inverted while it is the selected one. Checked is
// the selection, so assistive technology hears it as selected.
class ModeTab : public QAbstractButton {
 public:
  ModeTab(const QString& title, const kit::Tokens::Palette& t, QWidget* parent)
      : QAbstractButton(parent), t_(t) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
  }
  QSize sizeHint() const override {
    // Measured with the font paintEvent() sets, so the two must change together. Fractions round
    // up before the padding is added: a title 31.2 px wide gives 32 + 2 * 12 = 56.
    const QFontMetricsF metrics(TabFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) +
                2 * kTabPadX,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kTabPadY};
  }
  // The same as the ideal size, so a tight layout cannot squeeze a tab and clip its title.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // The selection follows the model alone: a click asks the model.
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (isChecked()) painter.fillRect(rect(), Colour(t_.ink));
    painter.setFont(TabFont());
    painter.setPen(Colour(isChecked() ? t_.bg : t_.ink2));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
  }

 private:
  const kit::Tokens::Palette t_;
};

// The one-pixel line after each mode tab: three lines between four tabs.
class TabSeparator : public QWidget {
 public:
  TabSeparator(const kit::Tokens::Palette& t, QWidget* parent)
      : QWidget(parent), colour_(Colour(t.rule)) {
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), colour_);
  }

 private:
  const QColor colour_;
};

// The control's outline, laid over the tabs.
class TabsOutline : public QWidget {
 public:
  TabsOutline(const kit::Tokens::Palette& t, QWidget* parent)
      : QWidget(parent), colour_(Colour(t.rule)) {
    // The outline is stacked above the tabs and would otherwise take their clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour_, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on its path, so half a pixel of inset keeps the stroke on the border
    // pixels: at a width of 200 it runs from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                            kit::Tokens::radius, kit::Tokens::radius);
  }

 private:
  const QColor colour_;
};

QString TabTitle(kit::Instrument::Mode mode) {
  std::string raw(kit::Instrument::rawValue(mode));
  // The empty check keeps raw[0] from being changed when there is no first letter; "flame" becomes
  // "Flame".
  if (!raw.empty()) raw[0] = static_cast<char>(std::toupper(raw[0]));
  return Q(raw);
}

}  // namespace

ModeTabs::ModeTabs(model::AppModel& model, kit::Tokens::Palette t,
                   QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->setSizeConstraint(QLayout::SetFixedSize);
  using Mode = kit::Instrument::Mode;
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    auto* tab = new ModeTab(TabTitle(mode), t, this);
    connect(tab, &QAbstractButton::clicked, this,
            [this, mode] { model_.setMode(mode); });
    row->addWidget(tab);
    row->addWidget(new TabSeparator(t, this));
    // follow() pairs tabs_ with its own list of modes by index, so both lists need the same order.
    tabs_.push_back(tab);
  }
  auto* wumpTab = new ModeTab("Wump", t, this);
  connect(wumpTab, &QAbstractButton::clicked, this,
          [this] { model_.setShowWump(true); });
  row->addWidget(wumpTab);
  tabs_.push_back(wumpTab);
  outline_ = new TabsOutline(t, this);
  outline_->raise();
  setAccessibleName("View");
  connect(&model_, &model::AppModel::modeChanged, this, &ModeTabs::follow);
  connect(&model_, &model::AppModel::showWumpChanged, this, &ModeTabs::follow);
  // The signals report later changes; this call shows the state the model already has.
  follow();
}

void ModeTabs::resizeEvent(QResizeEvent*) {
  // The outline covers the whole control.
  outline_->setGeometry(rect());
}

void ModeTabs::follow() {
  using Mode = kit::Instrument::Mode;
  const bool wump = model_.showWump();
  const Mode modes[] = {Mode::flame, Mode::rings, Mode::blocks};
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    // With the wump shown no mode tab is checked, though the model still holds a mode.
    tabs_[i]->setChecked(!wump && modes[i] == model_.mode());
  }
  tabs_.back()->setChecked(wump);
}

}  // namespace brevane::ui
