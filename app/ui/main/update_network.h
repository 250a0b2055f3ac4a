// The update paths' traffic: the feed asked on the thread that calls (its
// answer comes back there), and a release archive streamed to a file on
// the calling worker thread, which it blocks. No cache, a 20-second limit
// on silence, and a User-Agent that names the build and the system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/update/update_install.h"
#include "release/appcast.h"
#include "release/update_error.h"

namespace brevane::ui::UpdateNetwork {

// The most of a feed document that is read; more is a feed error.
inline constexpr std::int64_t kFeedLimit = 4 << 20;

// "Brevane/<version> (Linux <VERSION_ID>; <machine>)".
std::string userAgent(const std::string& version);

using Offer = kit::UpdateResult<std::optional<kit::AppcastEntry>>;

// Asks the feed at url and calls done once with the release offered to
// the running app (signature checked), none, or the error. The caller's
// thread must run an event loop.
void newest(const std::string& url, const kit::RunningApp& running,
            std::function<void(Offer)> done);

// The same, waiting in a local event loop.
Offer newestNow(const std::string& url, const kit::RunningApp& running);

// Streams url to file (created 0600, replaced), refusing a body longer
// than cap before writing its first extra byte; blocks the caller in a
// local event loop of its own.
kit::UpdateResult<void> download(const std::string& url,
                                 const std::string& file, std::int64_t cap);

}  // namespace brevane::ui::UpdateNetwork
