/*
 * Turns the model's crumb items into a row of measured pieces, paints that row and maps clicks on
 * it back to crumbs. All measuring and fitting happens in the static layout; modelChanged reruns
 * it on the connected model signals and on a resize, and keeps the result in pieces_. Painting,
 * hit testing and the size hint then read pieces_, so they agree on where everything is. A click
 * asks the model to go to a crumb and leaves pieces_ alone; the row is rebuilt when the model
 * signals a change.
 */
#include "app/ui/chart/breadcrumb_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/model/app_model.h"
#include "app/texts/disk_text.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/glyphs.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

constexpr double kCrumbSpacing = 6;
constexpr int kCrumbRowHeight = 18;
// The widest a folder's name is drawn, and the narrowest it gives way to.
constexpr double kMaxCrumbLabel = 360;
constexpr double kMinCrumbLabel = 28;

QFont CrumbFont() { return Fonts::mono(12); }

}  // namespace

BreadcrumbBar::BreadcrumbBar(model::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  // Ignored lets a parent layout size the bar without regard to its size hint, so a long path
  // cannot force the window wider; the row is fitted to the width it gets instead.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // Without tracking, Qt sends moves only while a button is held, and the hand cursor would not
  // follow a plain hover.
  setMouseTracking(true);
  using M = model::AppModel;
  for (auto signal : {&M::treeChanged, &M::focusIDChanged, &M::aboveChanged,
                      &M::diskViewChanged}) {
    connect(&model_, signal, this, &BreadcrumbBar::modelChanged);
  }
  modelChanged();
}

std::vector<BreadcrumbBar::Piece> BreadcrumbBar::layout(
    const model::AppModel& model, double height, double width) {
  using Kind = Piece::Kind;
  const kit::Tokens::Palette& t = Tokens();
  const QFontMetricsF metrics(CrumbFont());
  const std::optional<kit::VTree>& tree = model.tree();
  // The pieces with their widths; placed once the names fit.
  std::vector<Piece> pieces;
  // Runs parallel to pieces, which holds because add is the one place that appends to either.
  std::vector<QString> names;  // a label's whole name, by piece
  auto add = [&](Kind kind, double w, QString text, const kit::RGB& colour,
                 int crumb, bool clickable) {
    pieces.push_back({kind, QRectF(0, 0, w, height), std::move(text),
                      Colour(colour), crumb, clickable});
    // The text was moved into the piece above, so the copy is read back from there.
    names.push_back(pieces.back().text);
  };
  auto addText = [&](Kind kind, const QString& text, const kit::RGB& colour,
                     int crumb, bool clickable) {
    add(kind, metrics.horizontalAdvance(text), text, colour, crumb, clickable);
  };
  const auto items = model.crumbItems();
  int currentPiece = -1;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const kit::Breadcrumb& crumb = items[static_cast<std::size_t>(i)].crumb;
    const bool current = items[static_cast<std::size_t>(i)].current;
    if (i > 0) addText(Kind::separator, "\u203A", t.rule, i, false);
    // A crumb without a node id, such as one above the loaded root, can never be the drive.
    const bool drive =
        crumb.nodeID && tree && tree->root == *crumb.nodeID && model.diskView();
    if (drive) {
      add(Kind::drive, Glyphs::size(Glyphs::Symbol::internalDrive, 11).width(),
          {}, current ? t.ink : t.ink2, i, false);
    }
    // Taken just before the label is added, so it skips the separator and symbol: for a current
    // drive crumb the pieces are symbol 0, label 1, and this is 1.
    if (current) currentPiece = static_cast<int>(pieces.size());
    addText(Kind::label, Q(crumb.label), current ? t.ink : t.ink2, i, !current);
    if (drive) {
      if (const kit::VNode* node = tree->node(crumb.nodeID)) {
        if (std::optional<std::string> second = kit::DiskText::secondary(*node))
          addText(Kind::secondary, "\u00B7  " + Q(*second), t.ink2, i, false);
      }
    }
  }

  // A name longer than kMaxCrumbLabel is cut in the middle; when the row is
  // still wider than the bar, names give way (the others first, from the
  // top down, then the current one) down to kMinCrumbLabel, so that the
  // current folder is never pushed out of the window.
  double total = kCrumbSpacing * std::max<double>(0, pieces.size() - 1.0);
  // The total starts with the gaps alone: three pieces have two gaps, 12 in all. The subtraction
  // is done in double, so an empty row gives -1, raised to 0, rather than wrapping round.
  for (Piece& piece : pieces) {
    if (piece.kind == Kind::label) {
      piece.rect.setWidth(std::min(piece.rect.width(), kMaxCrumbLabel));
    }
    total += piece.rect.width();
  }
  if (width > 0 && total > width) {
    double excess = total - width;
    auto shrink = [&](Piece& piece) {
      // A label gives up what it has above the minimum, but no more than is needed. At 100 wide
      // with an excess of 90 it loses 72, stays at 28 and leaves 18 for the next; one already
      // under 28 loses nothing. The excess must be positive here, since clamp needs ordered
      // bounds.
      const double cut =
          std::clamp(piece.rect.width() - kMinCrumbLabel, 0.0, excess);
      piece.rect.setWidth(piece.rect.width() - cut);
      excess -= cut;
    };
    for (int i = 0; i < static_cast<int>(pieces.size()) && excess > 0; ++i) {
      Piece& piece = pieces[static_cast<std::size_t>(i)];
      if (piece.kind == Kind::label && i != currentPiece) shrink(piece);
    }
    if (currentPiece >= 0 && excess > 0) {
      shrink(pieces[static_cast<std::size_t>(currentPiece)]);
    }
  }
  double x = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Piece& piece = pieces[i];
    // The cut starts from the whole name, and the rect is then narrowed to the cut text, so the
    // gaps stay even and clicks land on what is drawn.
    if (piece.kind == Kind::label &&
        metrics.horizontalAdvance(names[i]) > piece.rect.width()) {
      piece.text =
          metrics.elidedText(names[i], Qt::ElideMiddle, piece.rect.width());
      piece.rect.setWidth(metrics.horizontalAdvance(piece.text));
    }
    if (i > 0) x += kCrumbSpacing;
    piece.rect.moveLeft(x);
    x += piece.rect.width();
  }
  return pieces;
}

// The cuts depend on the width, so a repaint alone would show names fitted to the old size.
void BreadcrumbBar::resizeEvent(QResizeEvent*) { modelChanged(); }

void BreadcrumbBar::modelChanged() {
  pieces_ = layout(model_, kCrumbRowHeight, width());
  // Spoken in full, however the names were cut to fit.
  QStringList names;
  for (const model::AppModel::CrumbItem& item : model_.crumbItems()) {
    names << Q(item.crumb.label);
  }
  setAccessibleName(names.join(" \u203A "));
  updateGeometry();
  update();
}

QSize BreadcrumbBar::sizeHint() const {
  // Pieces run left to right, so the last one's right edge is the width of the row.
  const double width = pieces_.empty() ? 0 : pieces_.back().rect.right();
  return QSize(static_cast<int>(std::ceil(width)), kCrumbRowHeight);
}

std::optional<int> BreadcrumbBar::crumbAt(const QPointF& point) const {
  // Must match the offset in paintEvent, or clicks would miss the drawn row in a bar taller than
  // it.
  const double dy = (height() - kCrumbRowHeight) / 2.0;
  for (const Piece& piece : pieces_) {
    if (piece.clickable && piece.rect.translated(0, dy).contains(point))
      return piece.crumb;
  }
  return std::nullopt;
}

void BreadcrumbBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The index was recorded at the last layout, so it relies on pieces_ being rebuilt whenever the
  // crumbs change.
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
    // Pieces are ordered by x, so nothing after this one can be visible either.
    if (rect.left() > width()) break;
    if (piece.kind == Piece::Kind::drive) {
      Glyphs::draw(painter, Glyphs::Symbol::internalDrive, rect, piece.colour);
      continue;
    }
    painter.setPen(piece.colour);
    // The rect is exactly the text's advance wide, and clipping to it could shave ink that reaches
    // past the advance.
    painter.drawText(rect,
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine |
                         Qt::TextDontClip,
                     piece.text);
  }
}

}  // namespace brevane::ui
