// The update controller's work in the running app and `--update-now`: the
// feed of the moment, the network, the staging and hand-off, the quit.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "app/state/auto_updater.h"
#include "app/state/update_controller.h"
#include "app/update/update_install.h"

namespace brevane::ui {

// BREVANE_APPCAST_URL, else the user's UpdateFeedURL, else the built-in.
std::string UpdateFeedURL(const kit::UpdatePlace& place);

// Stages the entry from the feed of the moment and hands it to
// brevane-updater; blocks the calling thread.
kit::UpdateResult<std::string> StageAndHandOff(const kit::AppcastEntry& entry,
                                               const kit::UpdatePlace& place,
                                               bool relaunch);

// The work of the app's manual path.
model::UpdateController::Work UpdateWork(kit::UpdatePlace place);

// The work of the automatic updater of the running app.
model::AutoUpdater::Work AutoUpdateWork(const kit::UpdatePlace& place);

// `Brevane --update-now`: 0 up to date or handed off, 1 otherwise.
int UpdateNow(int argc, char** argv);

}  // namespace brevane::ui
