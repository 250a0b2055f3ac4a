// Signing a bundle for release: the manifest of what the bundle holds now
// and the key's signature over it, written to Contents/Signature (see
// manifest.h). Refuses what a verified bundle may not hold: setuid or
// setgid bits, links that leave the bundle, entries that are not folders,
// files or links.
#pragma once

#include <string>

#include "codesig/ed25519.h"
#include "codesig/manifest.h"
#include "errors/error.h"

namespace brevane::codesig {

// Writes Contents/Signature/manifest and manifest.sig (mode 0644, the
// folder 0755) and returns the manifest.
Result<Manifest> SignBundle(const std::string& root, const KeyPair& key);

}  // namespace brevane::codesig
