// A live app model for the views of the test-only host: the real engine
// (found as the app finds it: beside the program, $BREVANE_BIN, or the
// build tree's) over the store the environment names ($BREVANE_HOME), with
// defaults kept in a scratch file so the host never writes the user's.
#pragma once

#include <QWidget>
#include <memory>

#include "app/model/app_model.h"
#include "host_options.h"

namespace brevane::views {

// Starts the model: it loads options.root when given, else the disk view
// (falling back to the home folder). The first tree arrives later, from
// the event loop.
std::unique_ptr<model::AppModel> StartHostModel(const HostOptions& options);

// Marks view as settled (its "settled" property, which view_host's --shot
// waits for) once the model shows a tree or knows there is none to show:
// a picture taken before that shows an empty chart.
void SettleOnFirstTree(QWidget& view, model::AppModel& model);

}  // namespace brevane::views
