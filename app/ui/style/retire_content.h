// Views that make their content again from their model put the old one
// away with this: hidden now, deleted when the event loop next turns, since
// a button of it may be running the very click that asked for the new one.
#pragma once

class QWidget;

namespace brevane::ui {

// Retires content (when there is one) and leaves the pointer null.
void RetireContent(QWidget*& content);

}  // namespace brevane::ui
