// The `agent` command: the background agent's tick and its service.
//
//   brevane agent tick         one tick (the service runs it every 300 s)
//   brevane agent install      copies this engine into the store, installs
//                              and starts the systemd user units
//   brevane agent refresh      brings the store's copy up to this build
//   brevane agent uninstall    stops and removes the units; keeps the data
//   brevane agent status       whether the agent runs, its last tick
//   brevane agent notify-test  posts a test notification
#pragma once

#include "cmd/command.h"
#include "errors/error.h"
#include "proc/runner.h"

namespace brevane::cmd {

Status runAgent(Args args);

// runAgent with the runner of systemctl and the other outside programs
// given; tests inject one.
Status runAgentWith(Args args, const proc::Runner& run);

}  // namespace brevane::cmd
