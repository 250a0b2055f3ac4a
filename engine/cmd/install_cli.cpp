/*
 * Parses the command line, reads the environment and lets the agent library make the link, then
 * prints the lines that it reports. A bad command line gives exit status 2, and a failure after
 * that gives 1.
 */
#include "cmd/install_cli.h"

#include <cstdio>

#include "agent/install_cli.h"
#include "cli/flags.h"

namespace brevane::cmd {

Status runInstallCLI(Args args) {
  cli::FlagSet flags("install-cli");
  bool force = false;
  std::string dir;
  flags.Bool(&force, "force", false,
             "replace an existing brevane that is not Brevane's link");
  flags.String(&dir, "dir", "",
               "link into this folder instead of ~/.local/bin");
  if (Status s = flags.Parse(args); !s) {
    return std::unexpected(Error::Exit(2, s.error()));
  }
  if (!flags.Args().empty()) {
    return std::unexpected(Error::Exit(
        2, Error("usage: brevane install-cli [--force] [--dir DIR]")));
  }
  auto env = agent::CurrentCLIEnv();
  if (!env) return std::unexpected(Error::Exit(1, env.error()));
  // Without --dir, dir is still empty here, which leaves the choice of folder to InstallCLI.
  agent::CLIResult r = agent::InstallCLI(*env, dir, force);
  // Printed before the status is looked at, so a failed install still shows its lines.
  for (const std::string& line : r.lines) std::printf("%s\n", line.c_str());
  if (!r.status) return std::unexpected(Error::Exit(1, r.status.error()));
  return {};
}

}  // namespace brevane::cmd
