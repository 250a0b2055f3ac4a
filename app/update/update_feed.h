// Where the update feed is, how a fetched reply is judged, and where an
// entry's download is. The fetching itself is the update controller's.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "release/appcast.h"
#include "release/update_error.h"

namespace brevane::kit {

// The metadata of a web reply; absent for a reply of another kind (a file).
struct FeedResponse {
  int status = 200;
  std::map<std::string, std::string> headers;  // names in any case
};

namespace UpdateFeed {

// The user-defaults key of the second-choice feed address.
inline constexpr char defaultsKey[] = "UpdateFeedURL";

// The built-in feed: https://<the build's update host>/releases/appcast.json.
const std::string& defaultURL();

// BREVANE_APPCAST_URL, else the defaults' value, else the built-in
// address; a value that is empty, does not parse or has no scheme is
// passed over.
std::string url(const std::map<std::string, std::string>& env,
                const std::optional<std::string>& defaultsValue);

// A web reply must have status 200 and a JSON content type; then the body
// must decode with the schema "brevane.appcast/1". Errors are `feed`.
UpdateResult<Appcast> decode(std::string_view body,
                             const std::optional<FeedResponse>& response);

// The entry's download address made absolute against the feed. The url
// must be relative: not empty, no scheme of its own, no "//" host part,
// and it must resolve to the feed's own scheme, host and port. Errors are
// `verification`: "the download URL must be relative to the feed".
UpdateResult<std::string> resolve(const AppcastEntry& entry,
                                  const std::string& feed);

}  // namespace UpdateFeed

namespace UpdatePolicy {

// A release build may always update itself; any other build only with
// BREVANE_DEV_REAL exactly "1".
bool allowed(const std::map<std::string, std::string>& env, bool release);
// None when allowed, else the refusal text.
std::optional<std::string> refusal(
    const std::map<std::string, std::string>& env, bool release);

}  // namespace UpdatePolicy
}  // namespace brevane::kit
