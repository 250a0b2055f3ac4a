// Signing a bundle for release: the manifest of what the bundle holds now
// and the key's signature over it, written to Contents/Signature (see
// manifest.h). Refuses what a verified bundle may not hold: setuid or
// setgid bits, links that leave the bundle at any hop, files with more
// than one link, anything in the signature folder but its two files,
// entries that are not folders, files or links.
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
