// Brevane: the app. The arguments alone decide whether this process is a
// one-shot mode or the interactive app; one-shot modes never create a
// QApplication. Writing to a pipe whose reader has gone (an engine child,
// a closed terminal) must fail the write, not end the process, so the
// broken-pipe signal is ignored before anything else runs.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/app_shell.h"
#include "ui/entry.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv, argv + argc);
  if (auto status = brevane::ui::Dispatch(args, brevane::ui::BuiltModes(),
                                          stdout, stderr)) {
    return *status;
  }
  return brevane::ui::RunApp(argc, argv);
}
