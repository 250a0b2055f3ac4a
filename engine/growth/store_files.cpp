/*
 * Walks the history folder and turns it into lists of summary files with their sizes, then into
 * totals. Files does the walk, one folder per root key, using names and metadata without opening a
 * summary, and Usage adds up what Files returns. Nothing is cached, so each call reads the disk
 * again.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "agent/paths.h"
#include "growth/store.h"
#include "store/dirs.h"

namespace brevane::growth {

Result<std::map<std::string, std::vector<File>>> Files(
    const std::string& store) {
  std::map<std::string, std::vector<File>> out;
  const std::string base = agent::JoinPath(store, "growth");
  auto roots = store::ReadDirNames(base);
  if (!roots) {
    // A store without the folder has an empty history, which is no error.
    if (roots.error().sys_errno() == ENOENT) return out;
    return std::unexpected(roots.error());
  }
  for (const std::string& key : *roots) {
    const std::string dir = base + "/" + key;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    auto names = store::ReadDirNames(dir);
    if (!names) return std::unexpected(names.error());
    std::vector<File> files;
    for (const std::string& name : *names) {
      auto t = TimeOfName(name);
      if (!t) continue;
      File f{dir + "/" + name, *t, 0};
      // Only regular files count: anything else is not a summary and
      // could not be removed like one.
      if (::lstat(f.Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      f.Bytes = static_cast<std::uint64_t>(st.st_size);
      files.push_back(std::move(f));
    }
    std::ranges::sort(files, {}, &File::Created);
    // A folder without summaries gets no entry, so no list in the map is empty.
    if (!files.empty()) out.emplace(key, std::move(files));
  }
  return out;
}

Result<HistoryUsage> Usage(const std::string& store) {
  auto files = Files(store);
  if (!files) return std::unexpected(files.error());
  HistoryUsage u;
  // Oldest starts at zero, which is earlier than times after 1970, so the first file must set it
  // without a comparison.
  bool any = false;
  for (const auto& [key, list] : *files) {
    for (const File& f : list) {
      u.Bytes += f.Bytes;
      ++u.Files;
      if (!any || f.Created < u.Oldest) u.Oldest = f.Created;
      any = true;
    }
  }
  return u;
}

}  // namespace brevane::growth
