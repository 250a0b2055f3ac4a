#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "store/dirs.h"
#include "store/index_probe.h"
#include "store/store.h"

namespace brevane::store {
namespace {

std::int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

// The entries of dir joined to it in name order; nothing when it cannot be
// read (or is not a directory).
std::vector<std::string> Children(const std::string& dir) {
  std::vector<std::string> paths;
  auto names = ReadDirNames(dir);
  if (!names) return paths;
  for (const std::string& name : *names) paths.push_back(dir + "/" + name);
  return paths;
}

}  // namespace

Result<std::vector<Entry>> Store::List() const {
  // A store that does not exist yet is empty; one that cannot be read (a
  // file where the folder should be, no permission) is an error, never an
  // empty answer.
  if (auto top = ReadDirNames(Base);
      !top && top.error().sys_errno() != ENOENT) {
    return std::unexpected(top.error().Wrap("store"));
  }
  std::vector<Entry> entries;
  // <Base>/*/*/*.bvx in path order.
  for (const std::string& volume_dir : Children(Base)) {
    for (const std::string& root_dir : Children(volume_dir)) {
      auto names = ReadDirNames(root_dir);
      if (!names) continue;
      for (const std::string& name : *names) {
        if (name.starts_with('.') || !name.ends_with(".bvx")) continue;
        std::string path = root_dir + "/" + name;
        auto facts = ProbeIndex(path);
        if (!facts) continue;
        Entry entry;
        entry.Root = std::move(facts->Root);
        entry.Volume = facts->Volume;
        entry.Created = Time(std::chrono::nanoseconds(facts->Created));
        entry.Nodes = facts->Nodes;
        entry.Size = FileSize(path);
        entry.SharedSize = FileSize(SiblingPath(path, ".bvs"));
        entry.Path = std::move(path);
        entries.push_back(std::move(entry));
      }
    }
  }
  std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) {
    return a.Created > b.Created;
  });
  return entries;
}

}  // namespace brevane::store
