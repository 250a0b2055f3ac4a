// Who a bundle says it is: the identifier, marketing version and build of
// its Contents/Info.plist (XML or binary form), which a signed bundle's
// manifest repeats so that a signature cannot be moved to another app or
// another release.
#pragma once

#include <optional>
#include <string>

#include "errors/error.h"

namespace brevane::codesig {

struct BundleIdentity {
  std::string bundle_id;  // CFBundleIdentifier
  std::string version;    // CFBundleShortVersionString
  std::string build;      // CFBundleVersion
  bool operator==(const BundleIdentity&) const = default;
};

// Contents/Info.plist of the bundle at root; a missing key reads as "".
// Fails with "<file>: not a property list" or the open error.
Result<BundleIdentity> ReadBundleIdentity(const std::string& root);

// The whole Info.plist dictionary's Boolean under key; none when there is
// no such file, dictionary or Boolean key.
std::optional<bool> ReadBundleBool(const std::string& root,
                                   const std::string& key);

}  // namespace brevane::codesig
