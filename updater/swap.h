// Putting the new copy in place: one atomic exchange of the two bundles
// (renameat2 with RENAME_EXCHANGE), so the destination always names a
// whole app; then the old copy goes and the download marks come off every
// entry of the new one.
#pragma once

#include <functional>
#include <string>

#include "errors/error.h"

namespace brevane::updater {

// The extended attributes that mark a downloaded file on Linux desktops.
inline constexpr const char* kQuarantineAttrs[] = {"user.xdg.origin.url",
                                                   "user.xdg.referrer.url"};

// Exchanges staged and dest, removes the old copy (now at staged; a
// failure only calls warn) and clears the marks in dest.
Status Swap(const std::string& dest, const std::string& staged,
            const std::function<void(const Error&)>& warn);

// Removes the marks from root and every entry below it, in lexical order,
// never following a link. A missing attribute, or one the file system or
// the entry cannot hold (a link holds no user attributes), is not there.
Status ClearQuarantine(const std::string& root);

}  // namespace brevane::updater
