// Brevane: the app's main executable. The arguments alone decide whether
// this process is a one-shot mode or the interactive app. This program
// holds no Qt: the usage text, the usage errors and the privacy identity
// are answered here without loading the toolkit; everything else runs in
// the app's Qt program beside it (Brevane-app), which this process becomes
// with the same arguments.
//
// Writing to a pipe whose reader has gone (a closed terminal) must fail
// the write, not end the process, so the broken-pipe signal is ignored
// before anything else runs.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/entry/entry.h"
#include "proc/spawn.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv, argv + argc);
  if (auto status = brevane::ui::QuickDispatch(args, stdout, stderr)) {
    return *status;
  }
  brevane::Result<std::string> self = brevane::proc::SelfExe();
  const std::string dir =
      self ? self->substr(0, self->rfind('/') + 1) : std::string("./");
  const std::string app = dir + "Brevane-app";
  // The broken-pipe signal goes back to its default across exec; the app
  // sets it again itself.
  signal(SIGPIPE, SIG_DFL);
  ::execv(app.c_str(), argv);
  std::fprintf(stderr, "brevane: cannot start %s: %s\n", app.c_str(),
               std::strerror(errno));
  return 1;
}
