// The entries of a bundle folder as its manifest lists them, read from the
// disk without following any symbolic link: every folder is opened by its
// descriptor relative to its parent with O_NOFOLLOW, so a link swapped in
// on the way can never lead the walk (or the hashing) out of the bundle.
#pragma once

#include <string>
#include <vector>

#include "codesig/manifest.h"
#include "errors/error.h"

namespace brevane::codesig {

// The bundle's entries sorted by path, the signature folder and its two
// files left out. With hash, files carry their SHA-256, read in 1 MiB
// pieces through one buffer. Fails on an entry that is not a folder, a
// regular file or a symbolic link ("<path>: not a file, folder or link"),
// and with the system's error of an entry that cannot be read.
Result<std::vector<Entry>> ReadTree(const std::string& root, bool hash);

// A file's SHA-256 in hex, read from fd to its end in 1 MiB pieces.
Result<std::string> HashFd(int fd, const std::string& name);

}  // namespace brevane::codesig
