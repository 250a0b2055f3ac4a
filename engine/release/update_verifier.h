// The first two proofs of an update: the feed entry's Ed25519 signature by
// a release key, and the download's exact length and SHA-256. The file is
// hashed as it is read, 1 MiB at a time, and reading stops as soon as it
// proves too long, so no download is ever held in memory.
#pragma once

#include <string>
#include <vector>

#include "codesig/ed25519.h"
#include "release/appcast.h"
#include "release/update_error.h"

namespace brevane::kit::UpdateVerifier {

// The usable keys of a list of base64 texts, in order; empty texts and
// texts that are not strict base64 of 32 bytes are skipped.
std::vector<codesig::PublicKey> keys(const std::vector<std::string>& texts);

// The entry's signature over its message holds under one of the keys.
UpdateResult<void> verify(const AppcastEntry& entry,
                          const std::vector<codesig::PublicKey>& keys);

// The file at path has exactly the entry's length and SHA-256.
UpdateResult<void> verifyFile(const AppcastEntry& entry,
                              const std::string& path);

}  // namespace brevane::kit::UpdateVerifier
