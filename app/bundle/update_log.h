// The update log, `updater.log` in the engine's store folder: every update
// path writes what it did there, and the agent refresh started at launch
// sends its child's output there.
#pragma once

#include <string>

#include "app/bundle/env_lookup.h"
#include "errors/error.h"
#include "files/fd.h"

namespace brevane::kit {

// The store folder: BREVANE_HOME when it is absolute (a relative one is
// ignored: it would move with the working directory), else
// $XDG_DATA_HOME/brevane when that is absolute, else
// ~/.local/share/brevane.
std::string storeFolder(const EnvLookup& env);

// The log's path in the store folder.
std::string updateLogPath(const EnvLookup& env);

// The log opened for appending (close-on-exec): the folder is made with
// mode 0700 and the file with 0600 when missing. Anything but a regular
// file at the path (a link, a FIFO) is refused rather than opened.
Result<files::Fd> logHandle(const EnvLookup& env);

// The process's own environment.
std::optional<std::string> processEnv(const char* name);

}  // namespace brevane::kit
