// How the recorder runs as a service: the systemd unit the agent's
// install step writes (`brevane-recorder -unit` prints it). As a user
// service (systemctl --user) it watches with inotify; a system service
// watches with fanotify file-system marks and records into the store given
// by BREVANE_HOME, running as the store's owner with the two capabilities
// fanotify needs, so that what it writes is the owner's (see owner.h).
#pragma once

#include <string>

#include "errors/error.h"

namespace brevane::recorder {

inline constexpr char kUnitName[] = "app.brevane.recorder.service";

// The unit text for the recorder at binary (an absolute path), recording
// into the store at home (empty: the default store of the user it runs
// as). A system unit runs as user (the store's owner; empty for root) with
// CAP_SYS_ADMIN and CAP_DAC_READ_SEARCH. Every path is written as one
// quoted word, so that no byte of it (a newline, "$", "%") changes the
// unit; a relative home is refused.
Result<std::string> UnitText(const std::string& binary, bool system,
                             const std::string& home,
                             const std::string& user = "");

}  // namespace brevane::recorder
