/*
 * Picks the feed address, judges a fetched reply, turns an entry's url into a download address and
 * decides whether this build may update at all. Nothing is kept between calls but the default
 * address; the environment, the stored setting and the reply come in as arguments. The address
 * from url can serve as the feed that resolve measures a download against. Failures in decode and
 * resolve come back as values.
 */
#include "app/update/update_feed.h"

#include <QUrl>
#include <algorithm>
#include <cctype>

// Settings of the build: the update feed's host and the web site where
// releases are published.
#ifndef BREVANE_UPDATE_HOST
#define BREVANE_UPDATE_HOST "brevane.app"
#endif
#ifndef BREVANE_RELEASES_SITE
#define BREVANE_RELEASES_SITE "https://brevane.app/releases/"
#endif

namespace brevane::kit {
namespace {

std::optional<QUrl> Address(const std::string& text) {
  if (text.empty()) return std::nullopt;
  QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return url;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

namespace UpdateFeed {

const std::string& defaultURL() {
  static const std::string url =
      std::string("https://") + BREVANE_UPDATE_HOST + "/releases/appcast.json";
  return url;
}

std::string url(const std::map<std::string, std::string>& env,
                const std::optional<std::string>& defaultsValue) {
  // A value that fails Address falls through to the next choice instead of ending the search. A
  // good one is returned as it was written, not as QUrl would print it.
  if (auto it = env.find("BREVANE_APPCAST_URL"); it != env.end()) {
    if (Address(it->second)) return it->second;
  }
  if (defaultsValue && Address(*defaultsValue)) return *defaultsValue;
  return defaultURL();
}

UpdateResult<Appcast> decode(std::string_view body,
                             const std::optional<FeedResponse>& response) {
  if (response) {
    if (response->status != 200) {
      return Refuse(
          UpdateError::feed("HTTP " + std::to_string(response->status)));
    }
    std::string type;
    for (const auto& [name, value] : response->headers) {
      // The map can hold two spellings of the name; the later in key order then wins,
      // "content-type" over "Content-Type".
      if (Lower(name) == "content-type") type = Lower(value);
    }
    // A substring test, so a type with parameters passes, such as "application/json;
    // charset=utf-8".
    if (type.find("json") == std::string::npos) {
      return Refuse(UpdateError::feed(
          "not JSON (" + (type.empty() ? "no content type" : type) + ")"));
    }
  }
  auto appcast = DecodeAppcast(body);
  if (!appcast || appcast->schema != kAppcastSchema) {
    return Refuse(UpdateError::feed("not a brevane.appcast/1 feed"));
  }
  return std::move(*appcast);
}

UpdateResult<std::string> resolve(const AppcastEntry& entry,
                                  const std::string& feed) {
  const auto refuse = Refuse(
      UpdateError::verification("the download URL must be relative to the "
                                "feed"));
  // A network-path reference ("//host/x") is relative in form but names
  // another host: refused with every address of another origin.
  if (entry.url.empty() || entry.url.starts_with("//")) return refuse;
  const QUrl relative(QString::fromStdString(entry.url), QUrl::StrictMode);
  if (!relative.isValid() || !relative.scheme().isEmpty()) return refuse;
  const QUrl base(QString::fromStdString(feed), QUrl::StrictMode);
  if (!base.isValid()) return refuse;
  const QUrl resolved = base.resolved(relative);
  // port() is -1 where no port is written, so two addresses without one compare equal. With a feed
  // at /releases/appcast.json, "../old/B.tar.gz" becomes /old/B.tar.gz on the same host and
  // passes.
  if (!resolved.isValid() || resolved.scheme() != base.scheme() ||
      resolved.host() != base.host() || resolved.port() != base.port()) {
    return refuse;
  }
  return resolved.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace UpdateFeed

namespace UpdatePolicy {

bool allowed(const std::map<std::string, std::string>& env, bool release) {
  if (release) return true;
  auto it = env.find("BREVANE_DEV_REAL");
  return it != env.end() && it->second == "1";
}

std::optional<std::string> refusal(
    const std::map<std::string, std::string>& env, bool release) {
  if (allowed(env, release)) return std::nullopt;
  return std::string(
             "This is a development build of Brevane, which doesn't update "
             "itself. Install a release from ") +
         BREVANE_RELEASES_SITE +
         ", or set BREVANE_DEV_REAL=1 to update this build on purpose.";
}

}  // namespace UpdatePolicy
}  // namespace brevane::kit
