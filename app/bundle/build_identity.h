// The running build's identity, stable across updates of a signed app:
// "team:" and the signing team when the app is signed, else "inode:" and
// the file number of its executable. The permissions review keys the
// user's answers by it and `--privacy-identity` prints it. The signing
// answers come from app/bundle/code_identity.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/bundle/code_identity.h"

namespace brevane::kit::BuildIdentity {

// The identity of this build: its signing team, else the inode of its
// bundle's main executable (0 when that cannot be read).
std::string current();
// "team:ABCDE12345" for a non-empty team, else "inode:" and the number.
std::string make(std::optional<std::string_view> team, std::uint64_t inode);
// The identity under which an answer an older version stored under a bare
// file number now counts: a team identity carries the answer over
// unchanged; otherwise it stays with its own file number.
std::string migrated(std::uint64_t storedInode, std::string_view current);
// The file whose inode names an unsigned build: the bundle's main
// executable (Contents/MacOS/Brevane), whichever of the bundle's programs
// asks, so the launcher and the app it starts agree; outside a bundle the
// running executable itself.
std::filesystem::path mainExecutable(const std::filesystem::path& running);
// The inode of mainExecutable of this process; 0 when unknown.
std::uint64_t executableInode();

}  // namespace brevane::kit::BuildIdentity
