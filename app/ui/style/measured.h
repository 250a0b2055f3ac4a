// Where a view's parts lie, for the off-screen layout measurement. A view
// tags the widgets whose frames the measurement reports (the top bar, the
// growth strip and the strip's label, total, chips and more chip); a tag
// costs one property and changes nothing on screen. Measuring collects the
// frames of every tagged widget that is shown.
#pragma once

#include <QRect>
#include <QWidget>
#include <map>
#include <string>

namespace brevane::ui {

// Names to frames in the window's coordinates.
using MeasuredFrames = std::map<std::string, QRect>;

// Tags widget under name; a later tag of the widget replaces its name.
void measured(QWidget& widget, const std::string& name);

// The name a widget was tagged with, or "".
std::string measuredName(const QWidget& widget);

// The frames of root and the widgets below it that are tagged and shown
// (within root), in the coordinates of root's window. When two widgets
// carry one name the one tagged later wins.
MeasuredFrames measureFrames(const QWidget& root);

}  // namespace brevane::ui
