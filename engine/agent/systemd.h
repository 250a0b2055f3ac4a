// The agent as systemd user units (this platform's counterpart of a
// per-user launchd job): app.brevane.agent.service, a oneshot that runs
// the agent's copy of the engine as `agent tick`, and
// app.brevane.agent.timer, which starts it one second after the timer
// starts and then 300 seconds after each run. The service's scan children
// must outlive it (KillMode=process) and its I/O runs in the idle class.
// The recorder's user service (app.brevane.recorder.service) is installed
// beside them. Units live in $XDG_CONFIG_HOME/systemd/user (else
// ~/.config/systemd/user) and are driven through `systemctl --user`, each
// call with a 15-second limit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "proc/runner.h"

namespace brevane::agent {

inline constexpr char kServiceUnit[] = "app.brevane.agent.service";
inline constexpr char kTimerUnit[] = "app.brevane.agent.timer";
inline constexpr std::chrono::seconds kSystemctlLimit{15};

// One word of a unit file setting, in double quotes with systemd's
// escapes: backslash and quote escaped, control characters and bytes that
// are not UTF-8 as \xNN, "%" doubled (specifiers) and, where the setting
// expands variables (exec), "$" doubled.
std::string UnitWord(std::string_view bytes, bool exec);

// The units' text for the copy at `copy` and the store at `store`.
std::string ServiceUnitText(const std::string& copy, const std::string& store);
std::string TimerUnitText();

// The folder of the user's units; fails without a home folder.
Result<std::string> UnitDir();

// `systemctl --user ARGS...` with the limit; its combined output, or
// "systemctl --user <args>: <why>: <output>". No user manager at all gives
// "no systemd user manager is running (...)".
Result<std::string> Systemctl(const proc::Runner& run,
                              const std::vector<std::string>& args);

struct UnitFiles {
  std::string dir;
  std::string service, timer;  // contents
  std::string recorder;        // empty: no recorder unit
  std::string recorder_name;
};

// Writes the unit files (direct writes, 0600), reloads the manager,
// enables the timer (and the recorder) and restarts them, so a second
// install is the same as one and the first tick runs at once. All or
// nothing: on any error the unit files are put back as they were.
Status InstallUnits(const proc::Runner& run, const UnitFiles& units);

// Stops and disables the timer, the service and the recorder (units that
// are not loaded are no error), removes their files and reloads. The
// files are removed even when the manager fails or cannot be reached;
// the first error is returned.
Status UninstallUnits(const proc::Runner& run, const std::string& dir,
                      const std::string& recorder_name);

// Whether the timer is active (`systemctl --user is-active`).
Result<bool> UnitActive(const proc::Runner& run, const std::string& unit);

}  // namespace brevane::agent
