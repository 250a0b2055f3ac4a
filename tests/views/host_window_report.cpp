/*
 * An application-wide event filter narrows the event stream to show, hide and activation of
 * top-level dialogs, menus and the drag panel, and passes one line for each to the StillReport it
 * shares with the host.
 */
#include "host_window_report.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <string>

namespace brevane::views {

WindowReport::WindowReport(QWidget& host, StillReport& still)
    : host_(host), still_(still) {
  // Installed on the application, the filter also sees windows created later.
  qApp->installEventFilter(this);
}

bool WindowReport::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide &&
      type != QEvent::WindowActivate) {
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || !widget->isWindow() || widget == &host_) {
    return false;
  }
  const bool dialog = qobject_cast<QDialog*>(widget) != nullptr;
  // The panel is matched by its full class name as a string, so renaming that class would silence
  // its lines.
  if (!dialog && qobject_cast<QMenu*>(widget) == nullptr &&
      !widget->inherits("brevane::ui::FDADragHelperView")) {
    return false;
  }
  const std::string kind = widget->metaObject()->className();
  if (type == QEvent::Show) {
    still_.say("shown " + kind + " " + widget->windowTitle().toStdString());
  } else if (type == QEvent::Hide) {
    still_.say("hidden " + kind);
  } else if (dialog) {
    // Activation of a menu or the panel passes without a line.
    still_.say("active " + kind);
  }
  // True here would keep the event from its widget.
  return false;
}

}  // namespace brevane::views
