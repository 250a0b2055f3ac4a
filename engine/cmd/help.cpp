/*
 * Prints the embedded guide when the sole argument is `agents`; other arguments exit with status
 * 2.
 */
#include "cli/output.h"
#include "cmd/command.h"
#include "cmd/help_agents.h"

namespace brevane::cmd {

Status runHelp(Args args) {
  if (args.size() != 1 || args[0] != "agents") {
    return Fail(Error::Exit(2, Error("usage: brevane help agents")));
  }
  return cli::WriteText(stdout, kAgentsGuide);
}

}  // namespace brevane::cmd
