// The engine inside the bundle (Contents/Helpers/brevane) run as a short
// child with arguments: the agent's commands and `install-cli` go through
// here. Development builds and test runs have no such engine and run
// nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/bundle/bundle.h"
#include "app/bundle/env_lookup.h"

namespace brevane::kit {

struct RunOutcome {
  bool ok = false;     // the child exited with status 0
  std::string output;  // standard output and error as written, trimmed;
                       // empty when not valid UTF-8
};

namespace CLIInstaller {

// The engine inside the bundle; none in a test run (BREVANE_TEST_SCOPE or
// BREVANE_NO_INSTALL set, even empty), a development build, outside a
// bundle, or when the file is not an executable.
std::optional<std::string> helper(const ui::Bundle& bundle,
                                  const EnvLookup& env);

// Runs the helper with the arguments and PATH = ~/.local/bin followed by
// the app's own PATH ("/usr/bin:/bin" when it has none), where the
// engine's install-cli links itself. Blocks until the child has exited.
// Without a helper, the outcome says why (a test run, a development
// build, no engine in the bundle).
RunOutcome run(const std::vector<std::string>& args, const ui::Bundle& bundle,
               const EnvLookup& env);
// The same run of a helper already found.
RunOutcome runHelper(const std::string& program,
                     const std::vector<std::string>& args,
                     const EnvLookup& env);

}  // namespace CLIInstaller
}  // namespace brevane::kit
