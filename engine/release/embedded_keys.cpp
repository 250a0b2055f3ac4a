/*
 * Turns two compile-time macros into the accessors for the update keys; with neither defined, the
 * first key is empty and counts as throw-away.
 */
#include "release/embedded_keys.h"

#ifndef BREVANE_UPDATE_KEY
#define BREVANE_UPDATE_KEY ""
#endif
#ifndef BREVANE_UPDATE_KEY_THROWAWAY
#define BREVANE_UPDATE_KEY_THROWAWAY 1
#endif

namespace brevane::kit::EmbeddedKeys {

const std::array<std::string, 2>& update() {
  static const std::array<std::string, 2> keys{BREVANE_UPDATE_KEY, ""};
  return keys;
}

bool throwAway() { return BREVANE_UPDATE_KEY_THROWAWAY != 0; }

}  // namespace brevane::kit::EmbeddedKeys
