// How the recorder runs as a service: the systemd unit the agent's
// install step writes (not built yet; `brevane-recorder --unit` prints it).
// As a user service (systemctl --user) it watches with inotify; a system
// service with CAP_SYS_ADMIN watches with fanotify file-system marks and
// records into the store given by BREVANE_HOME.
#pragma once

#include <string>

namespace brevane::recorder {

inline constexpr char kUnitName[] = "app.brevane.recorder.service";

// The unit text for the recorder at binary (an absolute path). A system
// unit runs as root with the store of home (absolute; empty for root's).
std::string UnitText(const std::string& binary, bool system,
                     const std::string& home);

}  // namespace brevane::recorder
