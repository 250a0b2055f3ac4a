// Whether this process is the agent as the service manager runs it. On
// this platform the agent is the user's systemd service
// app.brevane.agent.service: its parent is the service manager (process 1
// or the user's "systemd --user"), and the kernel places it in the
// service's control group, whose last component names the unit. A process
// started by hand from a terminal has neither.
#pragma once

#include <string>
#include <string_view>

namespace brevane::agent {

// The agent's service label; the unit is the label + ".service".
inline constexpr std::string_view kAgentLabel = "app.brevane.agent";

struct LaunchFacts {
  bool parent_is_manager = false;
  std::string unit;  // last component of the control group ("" unknown)
  std::string exe;   // this executable, symbolic links resolved
};

// The facts of this process, read from /proc.
LaunchFacts CurrentLaunch();

// The unit named by the text of /proc/<pid>/cgroup: the last component of
// the unified hierarchy's line ("0::/.../app.brevane.agent.service"), else
// of the first line; "" when there is none.
std::string UnitOfCgroup(std::string_view cgroup_text);

// Started by the service manager as the agent's unit.
bool RunAsAgentService(const LaunchFacts& facts);

}  // namespace brevane::agent
