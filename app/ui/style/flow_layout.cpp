/*
 * Wraps items into lines, with one routine, lay, for both measuring and placing. heightForWidth
 * runs it without moving anything and setGeometry runs it again to place the items, so the height
 * promised to the parent matches the lines drawn. The layout owns the items in its list until
 * takeAt hands them out.
 */
#include "app/ui/style/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace brevane::ui {

FlowLayout::FlowLayout(int spacing, int lineSpacing)
    : spacing_(spacing), lineSpacing_(lineSpacing) {
  // Replaces the style's default margins, which would otherwise inset the items.
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  // Qt walks a layout by raising the index until it gets null, so an index out of range must
  // return null.
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const {
  // The height of 0 is harmless, since lay reads only the position and width of its area.
  return lay(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
  // Any width holds the items, each on a line of its own if need be.
  QSize size;
  for (const QLayoutItem* item : items_) {
    size = size.expandedTo(item->minimumSize());
  }
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // All on one line.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    // Empty items, such as hidden widgets, take neither width nor spacing, just as in lay.
    if (item->isEmpty()) continue;
    if (width > 0) width += spacing_;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  // The base class stores the rectangle that geometry() returns.
  QLayout::setGeometry(rect);
  lay(rect, true);
}

int FlowLayout::lay(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    const int width = std::min(hint.width(), area.width());
    // The first item of a line never wraps, or an item as wide as the area could leave an empty
    // line above it. In an area 100 wide with spacing 4, items of 60 and 50 split: the second
    // would start at 64 and end at 114.
    if (x > area.x() && x + width > area.x() + area.width()) {
      x = area.x();
      y += lineHeight + lineSpacing_;
      lineHeight = 0;
    }
    if (place) item->setGeometry(QRect(x, y, width, hint.height()));
    x += width + spacing_;
    lineHeight = std::max(lineHeight, hint.height());
  }
  const QMargins m = contentsMargins();
  // y started below the top margin, so taking off rect.y() leaves that margin counted in the
  // height.
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace brevane::ui
