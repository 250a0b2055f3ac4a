// The release keys this build trusts, set at configure time from the CMake
// variable BREVANE_UPDATE_KEY (base64 of a raw 32-byte Ed25519 public
// key). A build without one gets a throw-away pair made at configure time,
// whose private half stays in the build tree for its tests; such a build
// can never sign a release (bundle-sign refuses it).
#pragma once

#include <array>
#include <string>

namespace brevane::kit::EmbeddedKeys {

// The current key, then an empty slot for the next one.
const std::array<std::string, 2>& update();

// True when the key was made at configure time for this build tree only.
bool throwAway();

}  // namespace brevane::kit::EmbeddedKeys
