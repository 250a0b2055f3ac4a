// Who signed a build. On this platform a build is signed by a manifest in
// its bundle (Contents/Signature/manifest and its Ed25519 manifest.sig),
// the team being derived from the signer's key. This file is the one
// place that answers, and it answers only for a bundle that verifies: a
// development bundle (no manifest), a program outside a bundle and a
// signed bundle changed since it was signed all count as unsigned.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brevane::kit::BuildIdentity {

// The code of a bundle or an executable, as a signature check sees it.
struct StaticCode {
  std::filesystem::path path;
  friend bool operator==(const StaticCode&, const StaticCode&) = default;
};

// The running app's code; none when it cannot be told.
std::optional<StaticCode> ownCode();
// The signing team of the code (a bundle folder, or a program in its
// MacOS or Helpers folder that the manifest lists); none when it is not
// signed, the signature cannot be read or the bundle fails to verify.
std::optional<std::string> team(const StaticCode& of);
// The same for the bundle or executable at a path.
std::optional<std::string> team(const std::filesystem::path& at);
// team of ownCode.
std::optional<std::string> ownTeam();

}  // namespace brevane::kit::BuildIdentity
