// What a scan may open: the folders it must leave out and the reason it is
// refused, decided by path text (see folders.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevane::protect {

// The absolute paths a scan leaves out. With include_protected nothing.
// Without Full Disk Access: every kTCC folder not allowed, every kVault
// folder and the media libraries inside allowed folders. Always the two
// cloud folders, last.
std::vector<std::string> Excludes(std::string_view home, bool full_disk_access,
                                  bool include_protected,
                                  const std::vector<std::string>& allow);

// Why a scan of path is refused, or empty text when it may go ahead. The
// message names the protected folder, except for a media library, where it
// names the path.
std::string Refused(std::string_view home, std::string_view path,
                    bool full_disk_access, bool include_protected,
                    const std::vector<std::string>& allow);

// Refused for path, naming shown instead of path in the media-library
// message (for a path reached under another name).
std::string RefusedAs(std::string_view home, std::string_view path,
                      std::string_view shown, bool full_disk_access,
                      bool include_protected,
                      const std::vector<std::string>& allow);

}  // namespace brevane::protect
