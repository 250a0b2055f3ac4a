/*
 * Draws the update controller's state as a banner and sends the user's answers back to the
 * controller. Each stateChanged signal leads to one method that rebuilds the text, buttons and
 * spinner, sets the visibility and then emits relayout. Dismissing and installing act on the
 * controller, so the banner changes when the next signal arrives. The host is expected to place
 * the banner with sizeFor, whose height depends on the width offered. Two private widgets do the
 * painting of the clipped notes and the spinner.
 */
#include "app/ui/main/update_banner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTextLayout>
#include <QVBoxLayout>
#include <chrono>

#include "app/chart/tokens.h"
#include "app/ui/scan/scan_ring.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/spin_driver.h"

namespace brevane::ui {

namespace {

using UpdateState = model::UpdateController::State;
constexpr kit::Tokens::Palette kT = kit::Tokens::dark;
constexpr int kOuter = 16;  // around the whole banner
constexpr int kPadX = 16;   // inside the edge, leading and trailing
constexpr int kPadY = 12;   // inside the edge, top and bottom
constexpr int kGap = 14;    // between the text column and the controls
constexpr int kMinSpace = 12;

}  // namespace

// The release notes as plain text in 12 px ink2, cut after four lines.
class BannerNotes : public QWidget {
 public:
  explicit BannerNotes(QWidget* parent) : QWidget(parent) {
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }
  void setText(const QString& text) {
    text_ = text;
    // The height hint depends on the text, so the layout has to ask again; update then repaints
    // even if the size stays the same.
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    // Measuring and painting both go through lay, so the height reported counts the same lines
    // that are drawn: three lines give three line spacings, and empty text gives 0.
    return lay(w, nullptr) * QFontMetrics(font()).lineSpacing();
  }
  QSize sizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Colour(kT.ink2));
    lay(width(), &painter);
  }

 private:
  // Lays the paragraphs out at width w, line by line, for four lines at
  // most; draws them when given a painter. The count of lines.
  int lay(int w, QPainter* painter) const {
    // Splitting an empty string still yields one empty paragraph, which would otherwise be laid
    // out as a line.
    if (text_.isEmpty()) return 0;
    const double spacing = QFontMetrics(font()).lineSpacing();
    int n = 0;
    // The count n runs across paragraphs, so they share one budget: if the first wraps to three
    // lines, the second gets one and a third paragraph is not laid out.
    for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
      if (n == UpdateBanner::kNotesLines) break;
      QTextLayout layout(paragraph, font());
      layout.beginLayout();
      while (n < UpdateBanner::kNotesLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width can be 0 before the first layout, hence the floor of 1.
        line.setLineWidth(std::max(1, w));
        line.setPosition({0, n * spacing});
        ++n;
      }
      layout.endLayout();
      // The offset of earlier paragraphs is already in each line's position, so the origin stays
      // at 0, 0.
      if (painter != nullptr) layout.draw(painter, {0, 0});
    }
    return n;
  }

  QString text_;
};

// A small indeterminate ring, the scan capsule's spinner.
class BannerSpinner : public QWidget {
 public:
  BannerSpinner(QWidget* parent, bool animate, std::function<bool()> reduced)
      : QWidget(parent) {
    setFixedSize(16, 16);
    // Calling an empty std::function throws, so a missing predicate is replaced by one that
    // answers false.
    driver_ = new SpinDriver(
        *this, animate, reduced ? std::move(reduced) : [] { return false; });
  }
  SpinDriver& driver() { return *driver_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ScanRing::Picture picture;
    // Still in a render, and when the desktop asks for less motion.
    picture.spinner = 0.0;
    if (driver_->running()) {
      picture.spinner = ScanRing::spinnerStart(
          std::chrono::time_point_cast<std::chrono::nanoseconds>(
              std::chrono::system_clock::now()));
    }
    ScanRing::paintCapsule(painter, size(), picture, kT);
  }

 private:
  SpinDriver* driver_;
};

UpdateBanner::UpdateBanner(model::UpdateController* updates, QWidget* parent,
                           std::function<bool()> reduced)
    : QWidget(parent),
      updates_(updates != nullptr ? *updates
                                  : model::UpdateController::shared()) {
  auto* row = new QHBoxLayout(this);
  // The widget includes the 16 px margin around the painted box, so the content starts 16 + 16 =
  // 32 from the sides and 16 + 12 = 28 from the top and bottom.
  row->setContentsMargins(kOuter + kPadX, kOuter + kPadY, kOuter + kPadX,
                          kOuter + kPadY);
  row->setSpacing(kGap);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  main_ = PlainLabel({}, Fonts::sans(13, Fonts::Weight::medium), Colour(kT.ink),
                     this);
  main_->setWordWrap(true);
  notes_ = new BannerNotes(this);
  notes_->setFont(Fonts::sans(12));
  column->addWidget(main_);
  column->addWidget(notes_);
  row->addLayout(column, 1);
  row->addSpacing(kMinSpace);
  controls_ = new QHBoxLayout;
  controls_->setSpacing(8);
  spinner_ = new BannerSpinner(this, true, std::move(reduced));
  controls_->addWidget(spinner_);
  row->addLayout(controls_);
  row->setAlignment(controls_, Qt::AlignTop);
  row->setAlignment(column, Qt::AlignTop);

  // Return takes the offer, from anywhere in the window.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      const UpdateState& s = updates_.state();
      // The shortcut stays registered in every state, so the handler checks the state itself; a
      // second Return during an install does nothing.
      if (s.kind == UpdateState::Kind::available && isVisible()) {
        updates_.install(s.entry);
      }
    });
  }
  connect(&updates_, &model::UpdateController::stateChanged, this,
          &UpdateBanner::follow);
  // The signal reports later changes only; this call picks up the state the controller already
  // has.
  follow();
}

// Decides both the widget's visibility in follow and the empty size in sizeFor, so the two agree.
// A new state must be placed here as well as in follow.
bool UpdateBanner::shows() const {
  switch (updates_.state().kind) {
    case UpdateState::Kind::available:
    case UpdateState::Kind::installing:
    case UpdateState::Kind::failed:
    case UpdateState::Kind::upToDate:
      return true;
    case UpdateState::Kind::idle:
    case UpdateState::Kind::checking:
      return false;
  }
  return false;
}

QSize UpdateBanner::sizeFor(int offeredWidth) const {
  if (!shows()) return {0, 0};
  // The limit is 720 + 2 * 16 = 752 with the outer margin: an offer of 800 gives 752, one of 500
  // gives 500, and a negative one gives 0.
  const int w = std::max(0, std::min(kMaxWidth + 2 * kOuter, offeredWidth));
  // The text column takes what the controls and the gaps leave; its
  // lines wrap to that width.
  const QSize controls = controls_->sizeHint();
  // At w = 752 with controls 200 wide this gives 752 - 64 - 200 - 28 - 12 = 448. The floor of 1
  // keeps the width positive in a very narrow window.
  const int column = std::max(
      1, w - 2 * (kOuter + kPadX) - controls.width() - 2 * kGap - kMinSpace);
  int text = main_->heightForWidth(column);
  // isHidden tells whether the notes themselves were hidden, whatever the window's state, so the
  // size is right before the window is shown. The 4 matches the column's spacing.
  if (!notes_->isHidden()) text += 4 + notes_->heightForWidth(column);
  return {w, 2 * (kOuter + kPadY) + std::max(text, controls.height())};
}

QSize UpdateBanner::sizeHint() const { return sizeFor(kMaxWidth + 2 * kOuter); }

QString UpdateBanner::mainLine() const { return main_->text(); }
QString UpdateBanner::notes() const {
  return notes_->isHidden() ? QString() : notes_->text();
}
QStringList UpdateBanner::buttons() const {
  QStringList titles;
  for (const PanelButton* b : buttons_) titles << b->title();
  return titles;
}
bool UpdateBanner::spins() const { return !spinner_->isHidden(); }

// Rebuilds everything from the current state instead of patching the previous one, so it can run
// after any transition. The switch only gathers text and actions; the widgets are changed below
// it.
void UpdateBanner::follow() {
  const UpdateState& s = updates_.state();
  const std::string running = updates_.running().version;
  QString line;
  QString notes;
  std::vector<std::pair<QString, std::function<void()>>> actions;
  // Touches no widget: setting the state to idle is what leads back here and hides the banner.
  const auto dismiss = [this] { updates_.setState(UpdateState::idle()); };
  switch (s.kind) {
    case UpdateState::Kind::available:
      line = OutsideText("Brevane " + s.entry.version +
                         " is available. You have " + running + ".");
      notes = OutsideText(s.entry.notesMD);
      actions = {{"Later", dismiss},
                 {"Install and Relaunch",
                  [this] { updates_.install(updates_.state().entry); }}};
      break;
    case UpdateState::Kind::installing:
      line = OutsideText("Installing Brevane " + s.entry.version + "\u2026");
      break;
    case UpdateState::Kind::failed:
      line = OutsideText(s.text);
      actions = {{"Dismiss", dismiss}};
      break;
    case UpdateState::Kind::upToDate:
      line = OutsideText("Brevane " + running + " is the latest version.");
      actions = {{"OK", dismiss}};
      break;
    case UpdateState::Kind::idle:
    case UpdateState::Kind::checking:
      break;
  }
  main_->setText(line);
  notes_->setText(notes);
  notes_->setVisible(!notes.isEmpty());
  for (PanelButton* b : buttons_) {
    // Out of the row at once; deleted later, since it may be the button
    // whose click got here.
    controls_->removeWidget(b);
    b->hide();
    b->deleteLater();
  }
  buttons_.clear();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // The last of several actions is the primary one: with Later and Install and Relaunch that is
    // index 1. A lone OK or Dismiss is not primary.
    const bool primary = i + 1 == actions.size() && actions.size() > 1;
    auto* button =
        new PanelButton(actions[i].first, {.t = kT, .primary = primary}, this);
    connect(button, &QAbstractButton::clicked, this, actions[i].second);
    controls_->addWidget(button);
    buttons_ << button;
  }
  const bool spinning = s.kind == UpdateState::Kind::installing;
  spinner_->setVisible(spinning);
  if (spinning) spinner_->driver().start();
  setVisible(shows());
  // Drops the layout's cached sizes before the host is told to measure again. The signal goes last
  // because a slot may call sizeFor at once, which reads the widgets set above.
  layout()->invalidate();
  emit relayout();
}

void UpdateBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half pixel centres the 1 px pen on a pixel row: a line at 16.5 covers 16 to 17 and stays
  // sharp.
  const QRectF box = QRectF(rect()).adjusted(kOuter + 0.5, kOuter + 0.5,
                                             -kOuter - 0.5, -kOuter - 0.5);
  QPainterPath edge;
  edge.addRoundedRect(box, 2, 2);
  painter.fillPath(edge, Colour(kT.surface));
  QPen pen(Colour(kT.rule), 1);
  pen.setMiterLimit(10);
  painter.setPen(pen);
  painter.drawPath(edge);
}

}  // namespace brevane::ui
