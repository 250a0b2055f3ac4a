// Whether the helper accepts a staged copy: the place checks, then, for a
// helper whose own bundle is signed, that the copy is signed by the key of
// the app it replaces. A development helper (no signed bundle) checks the
// place only.
#pragma once

#include <string>

#include "errors/error.h"
#include "updater/probes.h"

namespace brevane::updater {

// The signing checks on the copy at staged.
Status VerifyTeam(const std::string& staged, const Probes& probes);

// ValidatePlace, then VerifyTeam.
Status Validate(const std::string& dest, const std::string& staged,
                const Probes& probes);

// True when the text has the form of a team: ^[A-Z0-9]{10}$.
bool IsTeam(std::string_view text);

}  // namespace brevane::updater
