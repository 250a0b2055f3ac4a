/*
 * Remembers folder listings and each root's newest index, and uses folder change times to tell
 * when an answer is stale. Volumes refreshes the listings, and MayHold then reads them by position
 * in the list it returned. Find and Remember work on stamps the caller supplies. The class takes
 * no lock of its own.
 */
#include "serve/latest_cache.h"

#include <sys/stat.h>
#include <time.h>

#include "store/dirs.h"

namespace brevane::serve {

std::int64_t LatestCache::FolderStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  const std::int64_t ns =
      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 +
      st.st_ctim.tv_nsec;
  return ns == 0 ? 1 : ns;  // 0 stays "no folder"
}

bool LatestCache::Settled(std::int64_t stamp) const {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t now_ns =
      static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return stamp < now_ns - unsettled_.count();
}

Result<std::vector<std::string>> LatestCache::Volumes(const std::string& base) {
  // The stamp is read before the listing: a change made in between leaves an older stamp here, so
  // the next call lists again.
  const std::int64_t stamp = FolderStamp(base);
  if (stamp == 0 || base != base_ || stamp != base_stamp_) {
    auto names = store::ReadDirNames(base);
    if (!names) return names;
    // Every root's stamps are one per volume: a new volume list makes them
    // all stale.
    roots_.clear();
    base_ = base;
    // An unsettled stamp is stored as 0, which makes the next call list afresh and drop the
    // remembered roots again.
    base_stamp_ = stamp != 0 && Settled(stamp) ? stamp : 0;
    volumes_ = std::move(*names);
    keys_.assign(volumes_.size(), Keys{});
  }
  for (std::size_t i = 0; i < volumes_.size(); ++i) {
    const std::string dir = base + "/" + volumes_[i];
    const std::int64_t now = FolderStamp(dir);
    Keys& k = keys_[i];
    if (now != 0 && now == k.stamp) continue;
    auto names = store::ReadDirNames(dir);
    // A folder that cannot be listed keeps stamp 0 and is retried, and MayHold answers true for it
    // rather than ruling a key out.
    k.listed = static_cast<bool>(names);
    k.names.clear();
    if (names) k.names.insert(names->begin(), names->end());
    k.stamp = k.listed && now != 0 && Settled(now) ? now : 0;
  }
  return volumes_;
}

bool LatestCache::MayHold(std::size_t volume, const std::string& key) const {
  if (volume >= keys_.size() || !keys_[volume].listed) return true;
  return keys_[volume].names.contains(key);
}

std::optional<std::string> LatestCache::Find(
    const std::string& root, const std::vector<std::int64_t>& stamps) const {
  auto it = roots_.find(root);
  if (it == roots_.end() || it->second.stamps != stamps) return std::nullopt;
  return it->second.path;
}

void LatestCache::Remember(const std::string& root,
                           std::vector<std::int64_t> stamps, std::string path) {
  for (std::int64_t s : stamps) {
    // A 0 stands for an absent folder and has no change time to distrust. One unsettled stamp also
    // erases the root's earlier answer.
    if (s != 0 && !Settled(s)) {
      roots_.erase(root);
      return;
    }
  }
  // Only a new root arriving at a full table empties it; updating a known one keeps the rest.
  if (roots_.size() >= kRoots && !roots_.contains(root)) roots_.clear();
  roots_[root] = Found{std::move(stamps), std::move(path)};
}

}  // namespace brevane::serve
