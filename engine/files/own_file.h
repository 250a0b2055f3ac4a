// Opening a file the engine keeps by a known path (an index, its side
// files, a store document, a lock file, a log). Whatever sits at the path,
// the open must not hang: a FIFO would block a plain open until a writer
// comes, and a scan that holds its root's lock meanwhile stalls every later
// scan. So the open never blocks, never follows a final symbolic link, and
// anything but a regular file is refused.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "errors/error.h"

namespace brevane::files {

// A read-only descriptor of the regular file at path, with its stat in
// *st when st is not null; the caller closes it. Errors: the open's own
// ("open <path>: no such file or directory", errno kept; a final symbolic
// link gives ELOOP; a folder EISDIR), or "open <path>: not a regular file".
Result<int> OpenOwnFile(const std::string& path, struct stat* st = nullptr);

// The same with the caller's open flags (O_RDWR, O_APPEND, O_CREAT ...)
// and the mode of a file it creates; close-on-exec always. The descriptor
// is left non-blocking, which a regular file ignores.
Result<int> OpenOwnFile(const std::string& path, int flags, mode_t mode,
                        struct stat* st = nullptr);

}  // namespace brevane::files
