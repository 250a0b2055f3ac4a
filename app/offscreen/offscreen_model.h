// The app model of every off-screen mode: built from a fixture without an
// engine, without the user's defaults and without the real clock, and put
// into the state the model options ask for (an empty root, a scan under
// way, a scan history, a compare stop, a history bar, a fill level, a
// privacy review at a given stage). Unreadable option files and values
// that match nothing are ignored: the model keeps what it had.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/offscreen/fixture.h"
#include "app/records/rfc3339.h"
#include "app/records/scan_history.h"

namespace brevane::ui::Offscreen {

using Args = std::vector<std::string>;

// The model of a run over fixture, with the options of args (the whole
// argument list). Its label clock answers the run's instant (--now).
std::unique_ptr<model::AppModel> model(const Fixture& fixture,
                                       const Args& args);

// A root's scan history as the engine would report it: a full run of 11
// minutes and, when incremental, an incremental run of 4 minutes at
// start (the full one 20 hours earlier), with the estimates per level.
kit::ScanHistory syntheticHistory(kit::Time start, const std::string& root,
                                  bool incremental,
                                  std::optional<std::string> outcome);

// A path below a home folder written from "~/": /home/NAME/x and
// /Users/NAME/x give ~/x; the home folder itself and other paths stay.
std::string tildePath(const std::string& path);

// A scan of root a minute old, 1,200,000 of some 4,100,000 folders done,
// unthrottled, with no current path, phase or mode.
model::ScanState minuteIntoScan(const std::string& root);

// "2026-10-09T09:41:00Z".
std::string InstantText(kit::Time t);

}  // namespace brevane::ui::Offscreen
