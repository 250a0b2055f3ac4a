// What resolve learnt of the store: the volume folders of the index
// directory and, for each root it found indexed, the root's newest index.
// A resolve runs on every hover and zoom of the app, and asking the store
// afresh lists folders and reads index files each time; the answers stay
// true while the folders they came from keep their change times, since
// every index, sidecar and folder enters and leaves the store by a rename
// or removal in one of those folders.
//
// A change time within kUnsettled of now is not trusted: a change made
// later within the same clock tick would leave it as it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::serve {

class LatestCache {
 public:
  static constexpr std::chrono::seconds kUnsettled{2};

  explicit LatestCache(std::chrono::nanoseconds unsettled = kUnsettled)
      : unsettled_(unsettled) {}
  // The most roots remembered; past it the cache starts again.
  static constexpr std::size_t kRoots = 256;

  // The change time of a folder in nanoseconds, or 0 when it is no folder
  // (or cannot be looked at).
  static std::int64_t FolderStamp(const std::string& path);

  // The names in the store's index directory, listed again only when the
  // directory changed; the names in each of those folders (the keys of
  // the roots indexed there) are listed again when that folder changed.
  Result<std::vector<std::string>> Volumes(const std::string& base);
  // Whether the volume folder at that place of Volumes may hold the key's
  // folder: false only when its listing lacks the key.
  bool MayHold(std::size_t volume, const std::string& key) const;

  // The newest index remembered for root, when the stamps of its folders
  // (one per volume, in the order of Volumes) are the ones it was found
  // under.
  std::optional<std::string> Find(
      const std::string& root, const std::vector<std::int64_t>& stamps) const;
  // Remembers root's newest index under those stamps, unless one of them
  // is too recent to be trusted.
  void Remember(const std::string& root, std::vector<std::int64_t> stamps,
                std::string path);

 private:
  bool Settled(std::int64_t stamp) const;

  struct Found {
    std::vector<std::int64_t> stamps;
    std::string path;
  };
  std::chrono::nanoseconds unsettled_;
  std::string base_;
  std::int64_t base_stamp_ = 0;
  std::vector<std::string> volumes_;
  struct Keys {
    std::int64_t stamp = 0;  // 0: list again at the next request
    bool listed = false;
    std::set<std::string, std::less<>> names;
  };
  std::vector<Keys> keys_;  // by volume
  std::map<std::string, Found, std::less<>> roots_;
};

}  // namespace brevane::serve
