// brevane-updater: swaps a staged copy of the app into place once the app
// has quit, and reopens it. See args.h for the command line; every failure
// is one line on standard error, and the exit status is 0 on success, 1 on
// a failure and 2 on a command line that cannot be read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/text.h"
#include "updater/args.h"
#include "updater/install.h"
#include "updater/place.h"
#include "updater/validate.h"

namespace {

std::string Line(const brevane::Error& e) {
  return brevane::cli::Shorten(e.message(), brevane::cli::kShownLineBytes);
}

[[noreturn]] void Die(const brevane::Error& e, int status) {
  std::fprintf(stderr, "brevane-updater: %s\n", Line(e).c_str());
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brevane::updater;
  auto args = ParseArgs(std::vector<std::string>(argv + 1, argv + argc));
  if (!args) Die(args.error(), 2);
  const Probes probes = Probes::Real();
  switch (args->mode) {
    case Mode::CheckPlace:
      if (auto target = ValidateTarget(args->dest, args->staged, probes);
          !target) {
        Die(target.error(), 1);
      }
      std::puts("ok");
      return 0;
    case Mode::Check:
      if (auto s = Validate(args->dest, args->staged, probes); !s) {
        Die(s.error(), 1);
      }
      std::puts("ok");
      return 0;
    case Mode::Install: {
      auto s = Install(args->pid, args->dest, args->staged, probes,
                       [](const brevane::Error& e) {
                         std::fprintf(stderr,
                                      "brevane-updater: old copy not "
                                      "removed: %s\n",
                                      Line(e).c_str());
                       });
      if (!s) Die(s.error(), 1);
      if (args->relaunch) {
        if (auto r = Relaunch(args->dest); !r) Die(r.error(), 1);
      }
      return 0;
    }
  }
  return 1;
}
