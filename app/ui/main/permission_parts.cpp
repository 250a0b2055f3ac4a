/*
 * Supplies the pieces that permission views are put together from: two questions put to the model,
 * widgets that paint their own symbols, and factories for texts, rows and buttons. PermissionRow
 * measures a PermissionBadge first and gives the texts the width left over, which PermissionText
 * turns into a fixed height. RuleLine, PermissionRow and PermissionButton return widgets without a
 * parent, so the caller has to place them in a layout or under a parent that then owns them.
 */
#include "app/ui/main/permission_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/format/format.h"
#include "app/model/app_model.h"
#include "app/privacy/privacy_text.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

constexpr int kBadgePixels = 11;
constexpr int kBadgeGap = 4;

}  // namespace

// A preview decides alone once set, even when its value is false. Without one, a missing privacy
// document means false, and that check has to come before the document is dereferenced.
bool AccessLost(const model::AppModel& model) {
  if (model.privacyLostPreview) return *model.privacyLostPreview;
  return model.privacy() &&
         model.privacyMemory->lost(*model.privacy(),
                                   model::AppModel::privacyIdentity());
}

kit::PrivacyDoc::Still StillNeeded(const model::AppModel& model) {
  if (!model.privacy()) return {};
  return model.privacy()->still(
      model.privacyMemory->allowed(model::AppModel::privacyIdentity()));
}

SymbolView::SymbolView(Glyphs::Symbol symbol, int pixels, QColor colour,
                       QWidget* parent)
    : QWidget(parent), symbol_(symbol), pixels_(pixels), colour_(colour) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolView::sizeHint() const {
  return Glyphs::size(symbol_, pixels_).toSize();
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Glyphs::draw(painter, symbol_, rect(), colour_);
}

QWidget* RuleLine(const kit::Tokens::Palette& t) {
  auto* rule = new QWidget();
  rule->setFixedHeight(1);
  // The widget paints nothing itself: auto-fill covers it with the palette's Window colour, so the
  // line needs both this flag and that colour to show.
  rule->setAutoFillBackground(true);
  QPalette palette = rule->palette();
  palette.setColor(QPalette::Window, Colour(t.rule));
  rule->setPalette(palette);
  return rule;
}

std::vector<PanelButton*> ContentButtons(const QWidget* content) {
  std::vector<PanelButton*> out;
  if (content == nullptr) return out;
  for (PanelButton* b : content->findChildren<PanelButton*>()) {
    // A child of a window not yet shown is not visible, but it is not hidden either, so a view
    // rendered off screen still lists its buttons.
    if (!b->isHidden()) out.push_back(b);
  }
  return out;
}

QStringList ContentTexts(const QWidget* content) {
  QStringList out;
  if (content == nullptr) return out;
  for (QLabel* label : content->findChildren<QLabel*>()) {
    if (!label->isHidden()) out << label->text();
  }
  return out;
}

QLabel* PermissionText(const QString& text, int pixels, Fonts::Weight weight,
                       const QColor& colour, int wrap, QWidget* parent) {
  QLabel* label = PlainLabel(text, Fonts::sans(pixels, weight), colour, parent);
  label->setWordWrap(wrap != kNoWrap);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  // Wrapping has to be set by now, since heightForWidth would otherwise measure the text
  // unwrapped. kWrapFree is -1 and so leaves the size to the layout.
  if (wrap > 0) label->setFixedSize(wrap, label->heightForWidth(wrap));
  return label;
}

BadgeLook BadgeLookOf(kit::PrivacyReview::State state,
                      const kit::Tokens::Palette& t) {
  using State = kit::PrivacyReview::State;
  switch (state) {
    case State::waiting:
      return {Glyphs::Symbol::clock, Colour(t.ink2)};
    case State::granted:
      return {Glyphs::Symbol::checkmarkCircleFill, kGrantedGreen};
    case State::denied:
      return {Glyphs::Symbol::xmarkCircleFill, Colour(t.signal)};
    case State::notYet:
    case State::skipped:
      break;
  }
  return {Glyphs::Symbol::circle, Colour(t.ink2)};
}

PermissionBadge::PermissionBadge(kit::PrivacyReview::State state,
                                 kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent),
      state_(state),
      t_(t),
      word_(OutsideText(kit::PrivacyText::state(state))) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(word_);
}

// Adds up symbol, gap and word as paintEvent lays them out, rounded up so that nothing is cut.
// With a font height of 14 and a word 40 wide, the symbol is 11.9 and the width 11.9 + 4 + 40 =
// 55.9, giving 56 by 14.
QSize PermissionBadge::sizeHint() const {
  const QFontMetricsF metrics(Fonts::sans(kBadgePixels));
  const double symbol = metrics.height() * 0.85;
  return QSize(static_cast<int>(std::ceil(symbol + kBadgeGap +
                                          metrics.horizontalAdvance(word_))),
               static_cast<int>(std::ceil(metrics.height())));
}

void PermissionBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFont font = Fonts::sans(kBadgePixels);
  const QFontMetricsF metrics(font);
  const double symbol = metrics.height() * 0.85;
  const BadgeLook look = BadgeLookOf(state_, t_);
  Glyphs::draw(painter, look.symbol,
               QRectF(0, (height() - symbol) / 2, symbol, symbol), look.colour);
  painter.setFont(font);
  painter.setPen(Colour(t_.ink2));
  painter.drawText(QRectF(symbol + kBadgeGap, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, word_);
}

QWidget* PermissionRow(const QString& title, const QString& line,
                       kit::PrivacyReview::State state, bool strong,
                       std::optional<std::uint64_t> bytes,
                       const kit::Tokens::Palette& t) {
  auto* row = new QWidget();
  auto* across = new QHBoxLayout(row);
  across->setContentsMargins(12, 8, 12, 8);
  across->setSpacing(10);
  // The badge is made first because the column needs its width. For a badge 56 wide, 512 - 24 - 10
  // - 56 leaves 422; a size label 50 wide then leaves the title 422 - 6 - 50 = 366.
  auto* badge = new PermissionBadge(state, t);
  // The texts' column: the page less the padding, the gap and the badge.
  const int column = kPageText - 2 * 12 - 10 - badge->sizeHint().width();
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* head = new QHBoxLayout();
  head->setSpacing(6);
  QLabel* size = nullptr;
  int titleWidth = column;
  if (bytes) {
    size = PlainLabel(QString("~") + OutsideText(kit::Format::size(*bytes)),
                      Fonts::mono(11), Colour(t.ink2), nullptr);
    titleWidth -= 6 + size->sizeHint().width();
  }
  const QFont titleFont = Fonts::sans(
      13, strong ? Fonts::Weight::semibold : Fonts::Weight::regular);
  // A short title keeps its own width, so the size stands beside it.
  const int natural = static_cast<int>(
      std::ceil(QFontMetricsF(titleFont).horizontalAdvance(title)));
  // The extra pixel keeps a title that just fits from wrapping on a rounding difference, and keeps
  // the width of an empty title above 0, which would mean kNoWrap. With 366 available, a title 120
  // wide gets 121, and one 500 wide gets 366 and wraps.
  head->addWidget(PermissionText(
      title, 13, strong ? Fonts::Weight::semibold : Fonts::Weight::regular,
      Colour(t.ink), std::min(titleWidth, natural + 1)));
  if (size) head->addWidget(size, 0, Qt::AlignVCenter);
  head->addStretch(1);
  texts->addLayout(head);
  texts->addWidget(
      PermissionText(line, 11, Fonts::Weight::regular, Colour(t.ink2), column));
  texts->addStretch(1);
  across->addLayout(texts, 1);
  across->addWidget(badge, 0, Qt::AlignTop);
  row->setAccessibleName(title);
  return row;
}

PanelButton* PermissionButton(const QString& title, ButtonRole role,
                              const kit::Tokens::Palette& t, QWidget* host,
                              std::function<void()> action) {
  PanelButtonStyle style;
  style.t = t;
  style.primary = role == ButtonRole::defaultAction;
  auto* button = new PanelButton(title, style);
  // The host is the connection's context, so the action is no longer called once the host is gone.
  // The action must not be empty, as it is called without a test.
  QObject::connect(button, &PanelButton::clicked, host, [action] { action(); });
  if (role != ButtonRole::plain) {
    auto keys = role == ButtonRole::defaultAction
                    ? std::vector<int>{Qt::Key_Return, Qt::Key_Enter}
                    : std::vector<int>{Qt::Key_Escape};
    for (int key : keys) {
      // The shortcut belongs to the button and goes with it. It listens in the whole window, so
      // two active default buttons there would make the key ambiguous, and Qt then does not emit
      // activated.
      auto* shortcut = new QShortcut(QKeySequence(key), button);
      shortcut->setContext(Qt::WindowShortcut);
      QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible()) button->click();
      });
    }
  }
  return button;
}

}  // namespace brevane::ui
