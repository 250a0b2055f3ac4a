// The install form: check, wait for the app to end, check again (the place
// and the copy may have changed meanwhile), swap. A signed copy is checked
// the second time as it is copied into the verified folder, and that copy
// is what is swapped in. Whatever fails, the installed app stays whole,
// and the staged copy is removed only when it bears the fixed name beside
// the app.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "errors/error.h"
#include "updater/probes.h"

namespace brevane::updater {

inline constexpr std::chrono::seconds kQuitLimit{60};

Status Install(int pid, const std::string& dest, const std::string& staged,
               const Probes& probes,
               const std::function<void(const Error&)>& warn);

// Starts DEST/Contents/MacOS/Brevane in a new session with this process's
// whole environment; an exec failure is the error.
Status Relaunch(const std::string& dest);

}  // namespace brevane::updater
