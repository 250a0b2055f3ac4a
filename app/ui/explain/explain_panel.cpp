/*
 * Lays out the sheet that explains a folder's size: names, a picture of what is shared, a delete
 * preview, fact chips and a verdict that folds away. The constructor derives input_ from the
 * sheet; without facts it is empty and the picture, preview row, chips and caption are not built,
 * so later code checks input_ before touching them. setPreview and setVerdictShown change the
 * state and call refresh, which brings the widgets in line with it. The pig alone may lag behind,
 * while pigGlide_ moves it to its new fatness.
 */
#include "app/ui/explain/explain_panel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "app/chart/pig.h"
#include "app/format/format.h"
#include "app/format/whole_bytes.h"
#include "app/ui/explain/explain_parts.h"
#include "app/ui/explain/share_picture.h"
#include "app/ui/pig/pig_view.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/flow_layout.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {
namespace {

constexpr int kPanelWidth = 640;
constexpr int kPanelInset = 20;
constexpr int kPanelSpacing = 14;
constexpr int kPreviewRowSpacing = 14;
constexpr int kChipRowSpacing = 8;
constexpr int kChipLineSpacing = 6;
constexpr int kHeaderLineSpacing = 3;
constexpr double kPigHeight = 22;
constexpr int kPreviewMilliseconds = 220;

constexpr char kPreviewOff[] = "Preview delete";
constexpr char kPreviewOn[] = "Undo preview";

QLabel* WrappingLabel(const QString& text, const QFont& font,
                      const QColor& colour, QWidget* parent) {
  QLabel* label = PlainLabel(text, font, colour, parent);
  // Its height follows from the width it gets (a minimum from its own
  // guess of a width would leave gaps around the text).
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// Quick at first, easing into place: the panel's preview curve.
QEasingCurve PreviewCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The curve starts at (0, 0) by itself, so this single segment ending at (1, 1) covers the whole
  // easing.
  curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0),
                              QPointF(1, 1));
  return curve;
}

QString PanelSize(double bytes) {
  return QString::fromStdString(kit::Format::size(kit::wholeBytes(bytes)));
}

}  // namespace

// input_ is computed from the member sheet_, because the parameter has been moved from by then;
// sheet_ must therefore stay declared before input_ in the class, as members are initialised in
// that order. close may be empty: the panel then has no "Done" button and no Return or Enter
// shortcut. An empty reducedMotion counts as motion being allowed.
ExplainPanel::ExplainPanel(model::ExplainSheet sheet, double used,
                           double capacity, std::function<void()> close,
                           kit::Tokens::Palette t, QWidget* parent,
                           std::function<bool()> reducedMotion)
    : QWidget(parent),
      sheet_(std::move(sheet)),
      input_(input(sheet_)),
      used_(used),
      capacity_(capacity),
      close_(std::move(close)),
      t_(t),
      reducedMotion_(std::move(reducedMotion)) {
  TakeTokenPalette(*this, t_);
  setFixedWidth(kPanelWidth);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(kPanelInset, kPanelInset, kPanelInset, kPanelInset);
  stack->setSpacing(kPanelSpacing);
  const QColor ink = Colour(t_.ink), ink2 = Colour(t_.ink2);

  // Header: title, path and note on the left, "Done" on the right on the
  // title's baseline.
  auto* header = new QHBoxLayout;
  header->setSpacing(kPanelSpacing);
  auto* names = new QVBoxLayout;
  names->setSpacing(kHeaderLineSpacing);
  const QFont titleFont = Fonts::sans(17, Fonts::Weight::semibold);
  names->addWidget(PlainLabel(OutsideText(sheet_.title), titleFont, ink, this));
  names->addWidget(
      new ExplainParts::MiddleElided(OutsideText(sheet_.path), t_, this));
  if (sheet_.note) {
    names->addWidget(WrappingLabel(OutsideText(*sheet_.note), Fonts::sans(11),
                                   Colour(t_.signal), this));
  }
  header->addLayout(names, 1);
  if (close_) {
    done_ = new PanelButton("Done", PanelButtonStyle{t_, false}, this);
    connect(done_, &QAbstractButton::clicked, this, [this] { close_(); });
    // The default action: Return (and the keypad's Enter) anywhere in the
    // sheet's window.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      auto* shortcut = new QShortcut(QKeySequence(key), this);
      connect(shortcut, &QShortcut::activated, this, [this] { close_(); });
    }
    // Works out how far to lower the button so that its text sits on the title's baseline. The
    // button's baseline is half the height its text leaves free plus the font's ascent: a button
    // 26 high with a font height of 16 and an ascent of 12 gives 5 + 12 = 17. A title ascent of 19
    // then makes a top margin of 2; a negative difference makes none.
    const double titleBaseline = QFontMetricsF(titleFont).ascent();
    const double buttonBaseline =
        (done_->sizeHint().height() -
         QFontMetricsF(Fonts::sans(12, Fonts::Weight::medium)).height()) /
            2 +
        QFontMetricsF(Fonts::sans(12, Fonts::Weight::medium)).ascent();
    auto* doneColumn = new QVBoxLayout;
    doneColumn->setContentsMargins(
        0,
        std::max(0,
                 static_cast<int>(std::lround(titleBaseline - buttonBaseline))),
        0, 0);
    doneColumn->addWidget(done_);
    doneColumn->addStretch(1);
    header->addLayout(doneColumn);
  }
  stack->addLayout(header);

  if (input_) {
    picture_ = new SharePicture(*input_, false, kit::Tokens::dark, this);
    stack->addWidget(picture_);

    auto* row = new QHBoxLayout;
    row->setSpacing(kPreviewRowSpacing);
    previewButton_ =
        new PanelButton(kPreviewOff, PanelButtonStyle{t_, false}, this);
    connect(previewButton_, &QAbstractButton::clicked, this,
            [this] { setPreview(!preview_); });
    row->addWidget(previewButton_, 0, Qt::AlignVCenter);
    pig_ = new PigView(pigFatness(), kPigHeight, ink, this);
    row->addWidget(pig_, 0, Qt::AlignVCenter);
    sizeText_ = new ExplainParts::UnderlinedSize(t_, this);
    row->addWidget(sizeText_, 0, Qt::AlignVCenter);
    sentence_ = WrappingLabel(QString(), Fonts::sans(12), ink2, this);
    // At most two lines.
    sentence_->setMaximumHeight(static_cast<int>(
        std::ceil(2 * QFontMetricsF(Fonts::sans(12)).lineSpacing())));
    row->addWidget(sentence_, 1, Qt::AlignVCenter);
    // Takes the room while the sentence is away, none while it shows.
    row->addStretch(0);
    stack->addLayout(row);

    // Chips that do not fit the line wrap to the next.
    auto* chipRow = new FlowLayout(kChipRowSpacing, kChipLineSpacing);
    // input_ is set only when the sheet has facts, so they can be dereferenced here.
    for (const auto& [name, value] : chips(*sheet_.facts)) {
      chipRow->addWidget(new ExplainParts::Chip(OutsideText(name),
                                                OutsideText(value), t_, this));
    }
    stack->addLayout(chipRow);

    stack->addWidget(WrappingLabel(
        OutsideText(kit::Instrument::explainCaption(*input_, /*unit=*/1)),
        Fonts::sans(14), ink, this));
  }

  auto* toggle = new ExplainParts::VerdictToggle(t_, this);
  verdictToggle_ = toggle;
  connect(toggle, &QAbstractButton::clicked, this,
          [this] { setVerdictShown(!verdict_); });
  stack->addWidget(toggle, 0, Qt::AlignLeft);
  verdictText_ =
      WrappingLabel(OutsideText(sheet_.verdict), Fonts::sans(12), ink2, this);
  verdictText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  stack->addWidget(verdictText_);

  pigGlide_.setDuration(kPreviewMilliseconds);
  pigGlide_.setEasingCurve(PreviewCurve());
  // Each step of the glide changes the fatness alone; the pig keeps its colour.
  connect(&pigGlide_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) {
            if (pig_) pig_->set(v.toDouble(), pig_->colour());
          });
  // Comes last because it sets the texts and visibility of widgets built above.
  refresh();
}

// The height is asked for at the fixed width, since wrapped labels and chip lines make it depend
// on the width.
QSize ExplainPanel::sizeHint() const {
  return QSize(kPanelWidth, layout()->totalHeightForWidth(kPanelWidth));
}

void ExplainPanel::paintEvent(QPaintEvent*) {
  // The surface under everything, also when the panel is rendered without
  // its own background.
  QPainter(this).fillRect(rect(), Colour(t_.surface));
}

// Shortens a path below a user folder. For "/home/u/x" the prefix is 0 + 4 + 1 characters and 3
// slashes, 8 in all, which leaves "~/x". Four pieces are needed, so "/home/u" comes back
// unchanged, while "/home/u/" has an empty fourth piece and becomes "~/".
std::string ExplainPanel::tilde(std::string_view path) {
  // Pieces at "/", empty ones kept: "/home/u/x" is "", "home", "u", "x".
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // After the last slash the search gives npos; npos - start is then longer than what is left,
    // and substr cuts it to the rest of the path.
    pieces.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (pieces.size() < 4 || (pieces[1] != "Users" && pieces[1] != "home")) {
    return std::string(path);
  }
  // The user folder's name is not compared with the current user's: a
  // place below another user's folder is written from "~/" too.
  const std::size_t rest =
      pieces[0].size() + pieces[1].size() + pieces[2].size() + 3;
  return "~/" + std::string(path.substr(rest));
}

// Gathers the numbers that the picture, the caption, the pig and the size text work from. No facts
// gives no input, which is what leaves the panel with its names and verdict alone.
std::optional<kit::Instrument::ExplainInput> ExplainPanel::input(
    const model::ExplainSheet& sheet) {
  if (!sheet.facts) return std::nullopt;
  const kit::ExplainFacts& facts = *sheet.facts;
  kit::Instrument::ExplainInput in;
  in.path = sheet.path;
  // Blocks its own files link to twice are not shared with anything: the
  // bar holds each block once, so only blocks used elsewhere are "shared".
  in.distinct = static_cast<double>(facts.distinct.value_or(facts.naive));
  in.exclusive = static_cast<double>(facts.exclusive);
  // An absent flag counts as exact, here as in the "sizes" chip.
  in.approx = facts.exclusiveApprox.value_or(false);
  for (const kit::ExplainFacts::Place& place : facts.sharedWith) {
    // A place missing from the sheet's totals takes its shared bytes as its whole size, so its
    // whole is not left at 0.
    const auto total = sheet.totals.find(place.path);
    const std::uint64_t whole =
        total == sheet.totals.end() ? place.bytes : total->second;
    in.places.push_back({place.path, static_cast<double>(place.bytes),
                         static_cast<double>(whole)});
  }
  return in;
}

// The chips come in a fixed order. "git" and "processes" are left out when nothing is known about
// them, while "sizes" is there for any facts. The probes are looked at only without a git result,
// and then give a chip only if the git probe was skipped.
std::vector<std::pair<std::string, std::string>> ExplainPanel::chips(
    const kit::ExplainFacts& facts) {
  std::vector<std::pair<std::string, std::string>> out;
  if (facts.git) {
    out.emplace_back("git", facts.git->chip());
  } else if (facts.probes) {
    const auto git = facts.probes->find("git");
    if (git != facts.probes->end() && git->second.skipped) {
      out.emplace_back("git",
                       git->second.skipped->starts_with("not a repository")
                           ? "not a repository root, not checked"
                           : "not checked");
    }
  }
  // An unknown count gives no chip, but a known count of 0 does.
  if (facts.processes) {
    out.emplace_back("processes", *facts.processes == 0
                                      ? std::string("none working inside")
                                      : std::to_string(*facts.processes) +
                                            " working inside");
  }
  out.emplace_back(
      "sizes", facts.exclusiveApprox.value_or(false) ? "approximate" : "exact");
  return out;
}

double ExplainPanel::pigFatness() const {
  // Written as a negated test so that a capacity that is not a number is caught as well as 0,
  // before the division. With 80 used of 100 and 30 exclusive, the fullness below is 0.8, or 0.5
  // during the preview.
  if (!(capacity_ > 0)) return kit::Pig::fatness(0);
  const double freed = preview_ && input_ ? input_->exclusive : 0;
  return kit::Pig::fatness((used_ - freed) / capacity_);
}

QString ExplainPanel::sizeTextFor(bool preview) const {
  const double exclusive = input_ ? input_->exclusive : 0;
  return (preview ? QString("freed ") : QString("frees \u2248 ")) +
         PanelSize(exclusive);
}

// Gives nothing outside the preview, without facts or when no other place uses the blocks. Only
// the first place is named, however many there are.
std::optional<QString> ExplainPanel::sharedSentenceText() const {
  if (!preview_ || !input_ || input_->places.empty()) return std::nullopt;
  // The facts may report more exclusive than distinct bytes: the shared size
  // is then nothing, not a negative count turned into a huge one.
  const double shared = std::max(input_->distinct - input_->exclusive, 0.0);
  return "The shared " + PanelSize(shared) + " stays, still used by " +
         OutsideText(tilde(input_->places.front().path)) + ".";
}

// The order matters. The pig's present fatness is read first, so that a click in the middle of a
// glide starts the next one from where the pig stands. preview_ changes before pigFatness() is
// asked for the end value. The glide starts before refresh, which would otherwise set the pig to
// its end value at once; when no glide is wanted, stopping the old one lets refresh do just that.
void ExplainPanel::setPreview(bool preview) {
  if (preview == preview_ || !input_) return;
  const double from = pig_->fatness();
  preview_ = preview;
  pigGlide_.stop();
  const bool glide = isVisible() && !(reducedMotion_ && reducedMotion_());
  if (glide) {
    pigGlide_.setStartValue(from);
    pigGlide_.setEndValue(pigFatness());
    pigGlide_.start();
  }
  refresh();
}

void ExplainPanel::setVerdictShown(bool shown) {
  if (shown == verdict_) return;
  verdict_ = shown;
  refresh();
}

void ExplainPanel::refresh() {
  if (input_) {
    previewButton_->setTitle(preview_ ? kPreviewOn : kPreviewOff);
    previewButton_->setAccessibleDescription(preview_ ? "on" : "off");
    // A running glide owns the pig: without this test, opening the verdict in the middle of one
    // would make the pig jump to the end.
    if (pigGlide_.state() != QAbstractAnimation::Running) {
      pig_->set(pigFatness(), pig_->colour());
    }
    sizeText_->setText(sizeTextFor(preview_));
    const std::optional<QString> sentence = sharedSentenceText();
    sentence_->setText(sentence.value_or(QString()));
    sentence_->setVisible(sentence.has_value());
    picture_->setPreview(preview_);
  }
  // The constructor stores a VerdictToggle in verdictToggle_, which is what makes this unchecked
  // cast valid.
  static_cast<ExplainParts::VerdictToggle*>(verdictToggle_)
      ->setExpanded(verdict_);
  // Without facts the verdict is the panel's main content, so it shows whatever the toggle's
  // state.
  verdictText_->setVisible(verdict_ || !input_);
}

}  // namespace brevane::ui
