// The engine's commands. A handler gets the arguments after the command
// word, parses its own flags, writes its output to standard output and its
// diagnostics to standard error, and returns its error instead of ending
// the process; an error carrying an exit status (Error::Exit) picks the
// status, any other error ends the process with 1.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::cmd {

using Args = std::span<const std::string>;
using Handler = std::function<Status(Args)>;

struct Command {
  std::string name;
  Handler run;
};

// Every command word with its handler, in dispatch order. `version` and
// `--version` are answered by the entry point itself.
std::vector<Command> commandTable();

// `help agents`.
Status runHelp(Args args);

}  // namespace brevane::cmd
