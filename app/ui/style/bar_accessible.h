// What the accessible interfaces of the time bar and the history bar
// share: the increase and decrease actions of an adjustable element. Their
// actions work whether or not the bar takes the pointer.
#pragma once

#include <QAccessible>
#include <QStringList>

namespace brevane::ui::BarAccessible {

// Increase and decrease, the adjust actions of a slider.
QStringList adjustActions();
// +1 for increase, -1 for decrease, 0 for any other action.
int stepOf(const QString& action);
// Adds a factory to Qt's once (a second call with the same one does
// nothing).
void install(QAccessible::InterfaceFactory factory);

}  // namespace brevane::ui::BarAccessible
