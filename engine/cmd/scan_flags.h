// The flags of the scan command and the forwarding of a parsed set to the
// per-root runs of a scan of several roots.
#pragma once

#include <string>
#include <vector>

#include "cli/flags.h"
#include "scanrun/options.h"

namespace brevane::cmd {

// The run's options with the command line that sets them.
struct scanFlags : scanrun::Options {
  // Defines every flag of the command on fs with its default.
  void define(cli::FlagSet& fs);
  // Every flag set on the command line, in ascending order of name, as
  // "--name=value"; a repeatable flag gives one argument per value in the
  // order given, a boolean "true" or "false".
  std::vector<std::string> flagArgs(const cli::FlagSet& fs) const;
};

}  // namespace brevane::cmd
