// What stands for a signing team and a designated requirement with signed
// bundles. The team is a short name of the signer's key: the first 10
// characters of the base32 form (RFC 4648 alphabet A-Z, 2-7) of the key's
// SHA-256, so it always matches ^[A-Z0-9]{10}$. The requirement a copy must
// meet is "signed by that key", written "key <base64 of the key>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codesig/ed25519.h"

namespace brevane::codesig {

std::string TeamOf(const PublicKey& key);
std::string RequirementOf(const PublicKey& key);
// The key a requirement text names; none for any other text.
std::optional<PublicKey> KeyOfRequirement(std::string_view requirement);

}  // namespace brevane::codesig
