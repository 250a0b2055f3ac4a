// The report lines of a view of the host, each followed in time by "still":
// said once the chart's morphs (and a scan move) have run out, with the
// window painted as it now rests and sent to the X server. A test that
// photographs the view waits for it after the line it acts on, never for
// a fixed time, which a loaded machine outlasts.
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <string>

#include "app/model/app_model.h"

namespace brevane::views {

class StillReport : public QObject {
 public:
  StillReport(QWidget& view, model::AppModel& model);

  // Prints line on standard output and, once the view rests, "still".
  void say(const std::string& line);

 private:
  void sayStillOnceResting();

  QWidget& view_;
  model::AppModel& model_;
  QTimer poll_;
};

}  // namespace brevane::views
