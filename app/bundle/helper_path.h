// Where the engine executable is, for the app and for everything that runs
// the engine on its behalf: the bundle's Contents/Helpers/brevane when it
// is executable, else $BREVANE_BIN as given, else the `brevane` at the top
// of the build tree this program was built in (the nearest folder above
// the program that holds CMakeCache.txt). The program is found through
// /proc/self/exe: the first process argument is whatever our starter chose
// and must not pick the program we run.
#pragma once

#include <string>

#include "app/bundle/env_lookup.h"

namespace brevane::model {

// selfExe: the running program's resolved path.
std::string HelperPath(const std::string& selfExe, const kit::EnvLookup& env);

}  // namespace brevane::model
