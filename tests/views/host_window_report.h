// The dialogs, menus and the drag panel a view of the host opens, reported as
// they come and go: "shown CLASS TITLE" and "hidden CLASS" (a shown window is
// not yet drawn nor given the keys), and "active CLASS" once a dialog has the
// keyboard, so that a test sends its keys to the dialog, not before it.
#pragma once

#include <QObject>
#include <QWidget>

#include "host_still.h"

namespace brevane::views {

class WindowReport : public QObject {
 public:
  // Watches every window of the application but host itself.
  WindowReport(QWidget& host, StillReport& still);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& host_;
  StillReport& still_;
};

}  // namespace brevane::views
