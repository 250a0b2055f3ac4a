#include "app/state/chart_key.h"

#include <Qt>

namespace brevane::model {

std::optional<ChartKey> ChartKeyOf(int qtKey, const QString& text) {
  switch (qtKey) {
    case Qt::Key_Left:
      return ChartKey::left;
    case Qt::Key_Right:
      return ChartKey::right;
    case Qt::Key_Up:
      return ChartKey::up;
    case Qt::Key_Down:
      return ChartKey::down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return ChartKey::enter;
    case Qt::Key_Space:
      return ChartKey::space;
    case Qt::Key_Escape:
    case Qt::Key_Backspace:  // up a level, as in a file manager
      return ChartKey::escape;
    default:
      break;
  }
  // The letter as typed: a capital E (Shift) is another key.
  if (text == QStringLiteral("e")) return ChartKey::e;
  return std::nullopt;
}

}  // namespace brevane::model
