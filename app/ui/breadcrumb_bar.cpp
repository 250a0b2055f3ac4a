/*
 * Shows the model's crumbs as one row of text, with a drive glyph and a second text beside the
 * tree's root in the disk view. The model's signals lead to modelChanged(), which has layout()
 * measure the row into pieces_; size hint, hit test and painting all read that list and measure
 * nothing themselves. A click on a piece marked clickable sends its crumb back to the model.
 */
#include "ui/breadcrumb_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "kit/disk_text.h"
#include "model/app_model.h"
#include "ui/app_palette.h"
#include "ui/fonts.h"
#include "ui/glyphs.h"
#include "ui/plot_text.h"

namespace brevane::ui {
namespace {

constexpr double kCrumbSpacing = 6;
constexpr int kCrumbRowHeight = 18;

// Used both to measure the pieces and to paint them; with two different fonts the text would not
// fit its rectangles.
QFont CrumbFont() { return Fonts::mono(12); }

}  // namespace

BreadcrumbBar::BreadcrumbBar(model::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  // The layout may make the bar narrower than its row of crumbs, whatever sizeHint() says; the
  // height stays fixed.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // Without tracking, move events come only while a button is held, and the cursor would not
  // change on hover.
  setMouseTracking(true);
  using M = model::AppModel;
  for (auto signal : {&M::treeChanged, &M::focusIDChanged, &M::aboveChanged,
                      &M::diskViewChanged}) {
    connect(&model_, signal, this, &BreadcrumbBar::modelChanged);
  }
  // Fills pieces_ at once, as no signal may come before the first paint.
  modelChanged();
}

std::vector<BreadcrumbBar::Piece> BreadcrumbBar::layout(
    const model::AppModel& model, double height) {
  using Kind = Piece::Kind;
  const kit::Tokens::Palette& t = Tokens();
  const QFontMetricsF metrics(CrumbFont());
  const std::optional<kit::VTree>& tree = model.tree();
  std::vector<Piece> pieces;
  double x = 0;
  auto add = [&](Kind kind, double width, QString text, const kit::RGB& colour,
                 int crumb, bool clickable) {
    // The gap goes between pieces, not before the first: widths 20 and 5 give rectangles at x = 0
    // and x = 26, and the row ends at 31.
    if (!pieces.empty()) x += kCrumbSpacing;
    pieces.push_back({kind, QRectF(x, 0, width, height), std::move(text),
                      Colour(colour), crumb, clickable});
    x += width;
  };
  auto addText = [&](Kind kind, const QString& text, const kit::RGB& colour,
                     int crumb, bool clickable) {
    add(kind, metrics.horizontalAdvance(text), text, colour, crumb, clickable);
  };
  const auto items = model.crumbItems();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const kit::Breadcrumb& crumb = items[static_cast<std::size_t>(i)].crumb;
    const bool current = items[static_cast<std::size_t>(i)].current;
    if (i > 0) addText(Kind::separator, "\u203A", t.rule, i, false);
    // Holds only for the crumb of the tree's root in the disk view. Its glyph and second text are
    // not clickable, even when its label is.
    const bool drive =
        crumb.nodeID && tree && tree->root == *crumb.nodeID && model.diskView();
    if (drive) {
      add(Kind::drive, Glyphs::size(Glyphs::Symbol::internalDrive, 11).width(),
          {}, current ? t.ink : t.ink2, i, false);
    }
    addText(Kind::label, Q(crumb.label), current ? t.ink : t.ink2, i, !current);
    if (drive) {
      if (const kit::VNode* node = tree->node(crumb.nodeID)) {
        if (std::optional<std::string> second = kit::DiskText::secondary(*node))
          addText(Kind::secondary, "\u00B7  " + Q(*second), t.ink2, i, false);
      }
    }
  }
  return pieces;
}

void BreadcrumbBar::modelChanged() {
  pieces_ = layout(model_, kCrumbRowHeight);
  QStringList names;
  for (const Piece& piece : pieces_) {
    if (piece.kind == Piece::Kind::label) names << piece.text;
  }
  setAccessibleName(names.join(" \u203A "));
  // The row's width may have changed, so the layout has to ask for sizeHint() again.
  updateGeometry();
  update();
}

QSize BreadcrumbBar::sizeHint() const {
  // Pieces run left to right, so the last one's right edge is the row's width; it is rounded up so
  // that no fraction is lost.
  const double width = pieces_.empty() ? 0 : pieces_.back().rect.right();
  return QSize(static_cast<int>(std::ceil(width)), kCrumbRowHeight);
}

std::optional<int> BreadcrumbBar::crumbAt(const QPointF& point) const {
  // Centres the row: a bar 30 high shifts it by (30 - 18) / 2 = 6. paintEvent() has to use the
  // same shift, or clicks would miss the text.
  const double dy = (height() - kCrumbRowHeight) / 2.0;
  for (const Piece& piece : pieces_) {
    if (piece.clickable && piece.rect.translated(0, dy).contains(point))
      return piece.crumb;
  }
  return std::nullopt;
}

void BreadcrumbBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::optional<int> i = crumbAt(event->position());
  if (!i) return;
  // A copy: going there changes the model's crumbs.
  const kit::Breadcrumb crumb =
      model_.crumbItems()[static_cast<std::size_t>(*i)].crumb;
  model_.go(crumb);
}

void BreadcrumbBar::mouseMoveEvent(QMouseEvent* event) {
  setCursor(crumbAt(event->position()) ? Qt::PointingHandCursor
                                       : Qt::ArrowCursor);
}

void BreadcrumbBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(CrumbFont());
  const double dy = (height() - kCrumbRowHeight) / 2.0;
  for (const Piece& piece : pieces_) {
    const QRectF rect = piece.rect.translated(0, dy);
    // Each later piece lies further right, so none of them can be visible either.
    if (rect.left() > width()) break;
    if (piece.kind == Piece::Kind::drive) {
      Glyphs::draw(painter, Glyphs::Symbol::internalDrive, rect, piece.colour);
      continue;
    }
    painter.setPen(piece.colour);
    painter.drawText(rect,
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine |
                         Qt::TextDontClip,
                     piece.text);
  }
}

}  // namespace brevane::ui
