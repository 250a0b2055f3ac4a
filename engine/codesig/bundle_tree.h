// The entries of a bundle folder as its manifest lists them, read from the
// disk without following any symbolic link: every folder is opened by its
// descriptor relative to its parent with O_NOFOLLOW, so a link swapped in
// on the way can never lead the walk (or the hashing) out of the bundle.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codesig/manifest.h"
#include "errors/error.h"

namespace brevane::codesig {

struct TreeOptions {
  // Files carry their SHA-256, read in 1 MiB pieces through one buffer.
  bool hash = false;
  // A bundle about to be installed: a regular file with more than one
  // link is refused ("<path>: a file with more than one link"), since a
  // name outside the bundle could change it later.
  bool single_links = false;
  // With hash, a folder open for writing: every entry read is made again
  // below it (folders, links, and files from the very bytes hashed, with
  // the modes read less any setuid or setgid bit), the signature folder
  // included but not its two files.
  int copy_into = -1;
  // With copy_into: what the copy's signature folder holds, in place of
  // the bundle's own two files (the bytes that were verified). A copy
  // whose bundle has no signature folder by the time it is walked fails
  // ("Contents/Signature: changed while read").
  std::string_view manifest, manifest_sig;
  // Called with the path of every file once its bytes are read (tests).
  std::function<void(const std::string& path)> after_file;
};

// The bundle's entries sorted by path, the signature folder and its two
// files left out. Fails on an entry that is not a folder, a regular file
// or a symbolic link ("<path>: not a file, folder or link"), and with the
// system's error of an entry that cannot be read or copied. Paths in
// errors are shortened (cli::Shorten).
Result<std::vector<Entry>> ReadTree(const std::string& root,
                                    const TreeOptions& options);
Result<std::vector<Entry>> ReadTree(const std::string& root, bool hash);

// A file's SHA-256 in hex, read from fd to its end in 1 MiB pieces.
Result<std::string> HashFd(int fd, const std::string& name);

}  // namespace brevane::codesig
