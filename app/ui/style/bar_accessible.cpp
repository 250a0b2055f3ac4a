/*
 * Gives adjustable bars their standard accessible actions, turns an action's name into a signed
 * step, and registers interface factories with Qt.
 */
#include "app/ui/style/bar_accessible.h"

#include <QAccessibleInterface>
#include <set>

namespace brevane::ui::BarAccessible {

QStringList adjustActions() {
  return {QAccessibleActionInterface::increaseAction(),
          QAccessibleActionInterface::decreaseAction()};
}

int stepOf(const QString& action) {
  if (action == QAccessibleActionInterface::increaseAction()) return 1;
  if (action == QAccessibleActionInterface::decreaseAction()) return -1;
  return 0;
}

void install(QAccessible::InterfaceFactory factory) {
  // The set lasts as long as the process; insert yields false for a factory it already holds,
  // which skips the second registration.
  static std::set<QAccessible::InterfaceFactory> installed;
  if (installed.insert(factory).second) QAccessible::installFactory(factory);
}

}  // namespace brevane::ui::BarAccessible
