// The release tool's private key files: an Ed25519 private key in PKCS#8
// PEM form, as `openssl genpkey -algorithm ed25519` writes it, so keys can
// be made and kept with the usual tools.
#pragma once

#include <string>

#include "codesig/ed25519.h"
#include "errors/error.h"

namespace brevane::updater {

Result<codesig::KeyPair> ReadKeyFile(const std::string& path);
// Makes a new key and writes it to path (created exclusively, mode 0600).
Result<codesig::KeyPair> NewKeyFile(const std::string& path);

}  // namespace brevane::updater
