// Opening a file the engine reads by a known path (an index, its side
// files, a store document). Whatever sits at the path, the open must not
// hang: a FIFO would block a plain open until a writer comes, and a scan
// that holds its root's lock meanwhile stalls every later scan. So the
// open never blocks, never follows a final symbolic link, and anything
// but a regular file is refused.
#pragma once

#include <sys/stat.h>

#include <string>

#include "errors/error.h"

namespace brevane::files {

// A read-only descriptor of the regular file at path, with its stat in
// *st when st is not null; the caller closes it. Errors: the open's own
// ("open <path>: no such file or directory", errno kept; a final symbolic
// link gives ELOOP; a folder EISDIR), or "open <path>: not a regular file".
Result<int> OpenOwnFile(const std::string& path, struct stat* st = nullptr);

}  // namespace brevane::files
