// Removing what stopped scans left behind. Writers clean up on every way
// out, but a killed process cannot: its temporary files and scratch
// directories stay until the next scan of the same root sweeps them, under
// that root's lock, so nothing a live scan of the root writes is touched.
#include <sys/stat.h>

#include <chrono>

#include "store/dirs.h"
#include "store/root_key.h"
#include "store/store.h"

namespace brevane::store {
namespace {

// Scratch directories that name no root are left for a day, in case a scan
// that made one is still running.
constexpr auto kOrphanScratchAge = std::chrono::hours(24);

bool IsWriterLeftover(std::string_view name) {
  if (name.starts_with(".bvx-") || name.starts_with(".bvs-") ||
      name.starts_with(".bvi-")) {
    return true;
  }
  // A fixed temporary name beside its target: carried.json.tmp.
  if (name.ends_with(".tmp")) return true;
  // A pending name: a dot before the final name.
  return name.starts_with('.') &&
         (name.ends_with(".bvx") || name.ends_with(".bvs") ||
          name.ends_with(".bvi"));
}

bool OlderThan(const struct stat& st, std::chrono::seconds age) {
  auto mtime = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) +
          std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return std::chrono::system_clock::now() - mtime > age;
}

}  // namespace

Status Store::SweepTemps(std::string_view root) const {
  // Nothing here fails the sweep: whatever cannot be read or removed now is
  // left for the next one.
  auto dirs = RootDirs(root).value_or(std::vector<std::string>{});
  for (const std::string& dir : dirs) {
    auto names = ReadDirNames(dir);
    if (!names) continue;
    for (const std::string& name : *names) {
      if (IsWriterLeftover(name)) (void)RemovePath(dir + "/" + name);
    }
  }

  auto names = ReadDirNames(Base);
  if (!names) return {};
  constexpr std::string_view kScratch = ".scan-";
  const std::string own_prefix = std::string(kScratch) + RootKey(root) + "-";
  for (const std::string& name : *names) {
    if (!name.starts_with(kScratch)) continue;
    const std::string path = Base + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (name.starts_with(own_prefix)) {
      RemoveTree(path);
      continue;
    }
    std::string_view rest = std::string_view(name).substr(kScratch.size());
    if (rest.find('-') == std::string_view::npos &&
        OlderThan(st, kOrphanScratchAge)) {
      RemoveTree(path);
    }
  }
  return {};
}

}  // namespace brevane::store
