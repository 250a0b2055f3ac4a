/*
 * Gathers the space held by known consumers, from the indexes first and the disk second.
 * PatternWumps adds up each index's own statistics and merges its largest folders into one ranking
 * per pattern. NamedWumps takes a path list, such as the one DefaultNamedPaths builds, and asks
 * FromIndex about each path; FromDisk runs only when that returns false. Both helpers write their
 * answer into the same NamedWump, so one of them settles its State.
 */
#include "report/wumps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "agent/paths.h"
#include "bvx/format.h"
#include "protect/folders.h"

namespace brevane::report {
namespace {

constexpr std::size_t kTopFolders = 10;

// Protected places are never probed outside an index: the privacy and
// cloud folders of the policy, and every app container anywhere.
bool IsProtected(std::string_view path) {
  // Without a home folder the policy check is skipped and only the two container patterns below
  // protect.
  auto home = agent::HomeDir();
  if (home && !protect::Folder(*home, path).folder.empty()) return true;
  return path.find("/Library/Containers/") != std::string_view::npos ||
         path.find("/Library/Group Containers/") != std::string_view::npos;
}

std::vector<bvx::Bytes> Components(std::string_view rel) {
  std::vector<bvx::Bytes> out;
  std::size_t pos = 0;
  // Empty parts are dropped, so "a//b/" gives "a" and "b". The loop also runs at pos == size,
  // where find returns npos and nothing is pushed, and ends because pos then passes the size.
  while (pos <= rel.size()) {
    std::size_t slash = rel.find('/', pos);
    if (slash == std::string_view::npos) slash = rel.size();
    if (slash > pos) out.push_back(bvx::AsBytes(rel.substr(pos, slash - pos)));
    pos = slash + 1;
  }
  return out;
}

// Looks the location up in its covering index; false when no index holds
// it, so that the caller probes the disk.
bool FromIndex(std::span<const Root> roots, NamedWump& w) {
  const Root* root = Covering(roots, w.Path);
  if (root == nullptr || root->Index == nullptr) return false;
  std::string_view rel = w.Path;
  // Root "/a" and path "/a/n1" leave "/n1", then "n1". With root "/" the first cut already takes
  // the slash, so the second is conditional.
  rel.remove_prefix(std::min(rel.size(), root->Path.size()));
  if (rel.starts_with('/')) rel.remove_prefix(1);
  const std::vector<bvx::Bytes> parts = Components(rel);
  const std::optional<bvx::NodeID> id = root->Index->Resolve(parts);
  if (!id) return false;
  auto dir = root->Index->Node(*id);
  // A record that cannot be read still counts as answered: the function returns true, and the
  // error text becomes the reason instead of a disk probe.
  if (!dir) {
    w.State = "not_indexed";
    w.Reason = dir.error().message();
  } else if (dir->Flags & bvx::kFlagInaccessible) {
    // The three sizes stay unset here, which tells an unreadable folder from an empty one.
    w.State = "inaccessible";
    w.Reason = "not readable when indexed";
    w.Index = root->Path;
  } else {
    w.State = "indexed";
    w.Index = root->Path;
    w.Attributed = dir->Sub.Alloc;
    w.Naive = dir->SubNaive;
    w.Exclusive = dir->SubExclusive;
  }
  return true;
}

void FromDisk(NamedWump& w) {
  // Must come before lstat, which would already touch the protected place.
  if (IsProtected(w.Path)) {
    w.State = "not_indexed";
    w.Reason = "protected location; not probed outside an index";
    return;
  }
  struct stat st;
  // lstat judges the entry itself, so a dangling symbolic link counts as existing.
  if (::lstat(w.Path.c_str(), &st) == 0) {
    w.State = "not_indexed";
    w.Reason = "exists but no index covers it";
    return;
  }
  const int err = errno;
  // ENOTDIR means a parent in the path is not a folder, so the location cannot exist either.
  if (err == ENOENT || err == ENOTDIR) {
    w.State = "absent";
  } else if (err == EACCES || err == EPERM) {
    w.State = "inaccessible";
    w.Reason = std::generic_category().message(err);
  } else {
    w.State = "not_indexed";
    w.Reason = std::generic_category().message(err);
  }
}

}  // namespace

Result<std::map<std::string, WumpPattern>> PatternWumps(
    std::span<const Root> roots) {
  std::map<std::string, WumpPattern> out;
  for (const Root& root : roots) {
    if (root.Index == nullptr) continue;
    auto wumps = root.Index->Wumps();
    if (!wumps) return std::unexpected(wumps.error());
    for (const auto& [name, summary] : *wumps) {
      // operator[] starts a pattern at zero the first time a root reports it; later roots add to
      // the same entry.
      WumpPattern& p = out[name];
      p.Count += summary.Count;
      p.Attributed += summary.Attributed;
      p.Naive += summary.Naive;
      p.Exclusive += summary.Exclusive;
      for (bvx::NodeID id : summary.Top) {
        auto dir = root.Index->Node(id);
        if (!dir) return std::unexpected(dir.error());
        auto path = NodePath(*root.Index, root.Path, id);
        if (!path) return std::unexpected(path.error());
        p.Top.push_back({std::move(*path), dir->Sub.Alloc, dir->SubNaive,
                         dir->SubExclusive});
      }
      // Ranking and cutting after each root loses nothing: a folder behind ten others cannot rise
      // when more are added. The path decides between equal sizes, so the order of the roots does
      // not.
      std::ranges::stable_sort(p.Top, [](const WumpDir& a, const WumpDir& b) {
        if (a.Attributed != b.Attributed) return a.Attributed > b.Attributed;
        return a.Path < b.Path;
      });
      if (p.Top.size() > kTopFolders) p.Top.resize(kTopFolders);
    }
  }
  return out;
}

namespace {

// An XDG base folder: the variable when it holds an absolute path (the
// specification ignores any other value), else its default under home.
std::string XdgDir(const char* variable, const std::string& home,
                   std::string_view fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return home + "/" + std::string(fallback);
}

}  // namespace

std::vector<NamedPath> DefaultNamedPaths(std::string_view home,
                                         std::string_view build_cache,
                                         std::string_view module_cache) {
  const std::string h(home);
  const std::string cache = XdgDir("XDG_CACHE_HOME", h, ".cache");
  const std::string data = XdgDir("XDG_DATA_HOME", h, ".local/share");
  // Where each tool keeps its data on Linux; the tools that exist only on
  // macOS (OrbStack, Xcode) have no row.
  return {
      {"go_build_cache",
       build_cache.empty() ? cache + "/go-build" : std::string(build_cache)},
      {"go_mod_cache",
       module_cache.empty() ? h + "/go/pkg/mod" : std::string(module_cache)},
      {"npm_cache", h + "/.npm"},
      {"pnpm_store_xdg", data + "/pnpm/store"},
      {"yarn_cache", cache + "/yarn"},
      {"bun_cache", h + "/.bun/install/cache"},
      {"library_caches", cache},
      {"docker_data", "/var/lib/docker"},
      {"docker_rootless", data + "/docker"},
      {"ollama", h + "/.ollama"},
      {"ollama_service", "/usr/share/ollama/.ollama"},
  };
}

// Holds one label for each name DefaultNamedPaths returns; a new row there needs one here. The map
// is allocated once and never freed, so the reference stays valid even during static destruction.
const std::map<std::string, std::string, std::less<>>& knownWumpLabels() {
  static const auto* labels =
      new std::map<std::string, std::string, std::less<>>{
          {"go_build_cache", "Go build cache"},
          {"go_mod_cache", "Go module cache"},
          {"npm_cache", "npm cache"},
          {"pnpm_store_xdg", "pnpm store (XDG)"},
          {"yarn_cache", "Yarn cache"},
          {"bun_cache", "Bun cache"},
          {"library_caches", "Cache folder (~/.cache)"},
          {"docker_data", "Docker data"},
          {"docker_rootless", "Docker data (rootless)"},
          {"ollama", "Ollama models"},
          {"ollama_service", "Ollama models (service)"},
      };
  return *labels;
}

std::vector<NamedWump> NamedWumps(std::span<const Root> roots,
                                  std::span<const NamedPath> paths) {
  std::vector<NamedWump> out;
  out.reserve(paths.size());
  for (const NamedPath& p : paths) {
    NamedWump w;
    w.Name = p.Name;
    w.Path = p.Path;
    if (!FromIndex(roots, w)) FromDisk(w);
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace brevane::report
