// The current hard-link count of a file known from an earlier scan by its
// file id and creation time.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/error.h"

namespace brevane::bridge {

// "finding a file by its id is not supported on this system": Linux has no
// lookup of a file by inode number, so LinkCount answers with this error
// and incremental rescans fall back to a full scan. Recognised by identity.
const Error& ErrNoLookupByID();

// The link count of the file with that id and creation time on the volume
// of `volume_path`. On Linux always ErrNoLookupByID (after checking that
// the volume can be reached at all).
Result<std::uint32_t> LinkCount(std::string_view volume_path,
                                std::uint64_t file_id, std::int64_t crtime_ns);

// The link count of the file at `path` when it still is the file with that
// id and creation time: 0 when the path is gone (not an error) or now names
// another file (other inode, or a birth time that differs). A file system
// that keeps no birth time matches on the inode alone when crtime_ns is 0.
Result<std::uint32_t> LinkCountAt(std::string_view path, std::uint64_t file_id,
                                  std::int64_t crtime_ns);

}  // namespace brevane::bridge
