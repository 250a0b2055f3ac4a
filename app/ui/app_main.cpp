// Brevane-app: the app's Qt program, started by the main executable
// (Brevane) with the arguments it was given. It runs the whole dispatch:
// the one-shot modes that need Qt, else the interactive app.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/tree_memory.h"
#include "ui/app_shell.h"
#include "ui/entry.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  brevane::kit::KeepTreeMemory();
  const std::vector<std::string> args(argv, argv + argc);
  if (auto status = brevane::ui::Dispatch(args, brevane::ui::BuiltModes(),
                                          stdout, stderr)) {
    return *status;
  }
  return brevane::ui::RunApp(argc, argv);
}
