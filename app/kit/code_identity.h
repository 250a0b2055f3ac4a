// Who signed a build. On this platform a build is signed by a manifest in
// its bundle (Contents/Signature/manifest and its Ed25519 manifest.sig),
// the team being derived from the signer's key. This file is the one
// place that answers; until the manifest reader is wired in every answer
// is none, so every build counts as unsigned.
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
// The signing team of the code; none when it is not signed or the
// signature cannot be read.
std::optional<std::string> team(const StaticCode& of);
// The same for the bundle or executable at a path.
std::optional<std::string> team(const std::filesystem::path& at);
// team of ownCode.
std::optional<std::string> ownTeam();

}  // namespace brevane::kit::BuildIdentity
