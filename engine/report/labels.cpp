/*
 * Names a directory from its path text and index flags, and looks up how a known cache is cleared.
 * Label is a chain of rules in which the first match wins, so a narrow rule has to stand before
 * the wider one that also covers its paths. The helpers cut paths into views of the caller's text,
 * which must outlive them, and Reclaim searches a fixed table by key.
 */
#include "report/labels.h"

#include <array>
#include <vector>

#include "report/roots.h"

namespace brevane::report {
namespace {

// An empty home gives "/" plus rel, so the home rules then apply from the root of the disk.
std::string Under(std::string_view home, std::string_view rel) {
  std::string p(home);
  p += '/';
  p += rel;
  return p;
}

// An absolute path yields an empty first element: "/a/b" gives "", "a" and "b". The empty path
// gives one empty element, so the result is never empty.
std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      out.push_back(path.substr(start));
      return out;
    }
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// The last element: after the last "/" once trailing slashes are gone;
// "." for the empty path, "/" for slashes only.
std::string_view Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text after prefix up to the next "/" or the end, when path starts
// with prefix.
bool After(std::string_view path, const std::string& prefix,
           std::string_view* element) {
  // On false *element is left as it was, so callers may read it only after true.
  if (!path.starts_with(prefix)) return false;
  std::string_view rest = path.substr(prefix.size());
  *element = rest.substr(0, rest.find('/'));
  return true;
}

}  // namespace

// Looks at every element, so a file inside a bundle counts as well: "win.vmwarevm/disk" matches
// through its folder. Only the text from the last dot is compared, with case: "a.vdi.bak" and
// "A.VDI" do not match.
bool vmDisk(std::string_view path) {
  static constexpr std::string_view kExts[] = {
      ".utm", ".vdi", ".hdd", ".pvm", ".vmdk", ".qcow2", ".vmwarevm"};
  for (std::string_view e : Split(path)) {
    if (e == "Docker.raw") return true;
    const std::size_t dot = e.rfind('.');
    if (dot == std::string_view::npos) continue;
    const std::string_view ext = e.substr(dot);
    for (std::string_view x : kExts) {
      if (ext == x) return true;
    }
  }
  return false;
}

bool tempDir(std::string_view path) {
  if (Within(path, "/tmp") || Within(path, "/private/tmp") ||
      Within(path, "/private/var/tmp")) {
    return true;
  }
  // Matches /private/var/folders/ab/cd/T and what lies below it. Splitting gives "", private, var,
  // folders, ab, cd, T, so T is element 6 and at least 7 elements are needed before it may be
  // read; a sibling such as C is not temporary.
  const auto e = Split(path);
  return e.size() >= 7 && e[0].empty() && e[1] == "private" && e[2] == "var" &&
         e[3] == "folders" && e[6] == "T";
}

std::string Label(std::string_view path, std::uint64_t flags,
                  std::string_view home, std::string_view build_cache,
                  std::string_view module_cache) {
  auto at = [&](std::string_view rel) {
    return Within(path, Under(home, rel));
  };
  // The handed-in cache folder matches by equality only, while the default place below home also
  // covers its subfolders. An empty build_cache means unknown and must not equal an empty path.
  if (!build_cache.empty() && path == build_cache) return "Go build cache";
  if (at("Library/Caches/go-build")) return "Go build cache";
  if (!module_cache.empty() && path == module_cache) return "Go module cache";
  if (at("go/pkg/mod")) return "Go module cache";
  // Stands before the flag rules, so a node_modules folder keeps this label even when it carries
  // git flags.
  if (Base(path) == "node_modules") return "npm packages";
  if (at("Library/Developer/Xcode/DerivedData")) return "Xcode build products";
  if (at("Library/Group Containers/HUAQ24HBR6.dev.orbstack") ||
      at(".orbstack")) {
    return "OrbStack containers and VMs";
  }
  if (at("Library/Containers/com.docker.docker")) return "Docker data";
  if (vmDisk(path)) return "VM disk image";
  // Tested before 0x40 because a directory may have both bits: 0x60 is labelled a worktree, not a
  // repository.
  if (flags & 0x20) return "git worktree";
  if (flags & 0x40) return "git repository";
  if (at(".local/share/mise/installs")) return "mise tool installs";
  std::string_view e;
  // The mise rule above has to come first, or its folder would be labelled "mise data in
  // ~/.local/share". e points into path, not into the temporary prefix, so it stays valid here.
  if (After(path, Under(home, ".local/share/"), &e)) {
    return std::string(e) + " data in ~/.local/share";
  }
  if (After(path, Under(home, ".local/state/"), &e)) {
    return std::string(e) + " state and logs in ~/.local/state";
  }
  // The added slash lets a path that ends in "/.local" match too. The home's own .local is kept
  // out, as it is no build output.
  if (!at(".local") &&
      (std::string(path) + "/").find("/.local/") != std::string::npos) {
    return "local build artifacts";
  }
  if (tempDir(path)) return "temporary files";
  if (at(".npm")) return "npm cache";
  if (at("Library/pnpm/store")) return "pnpm store";
  if (at("Library/Caches/Yarn")) return "Yarn cache";
  if (at(".bun/install/cache")) return "Bun cache";
  // Covers whatever the go-build and Yarn rules above have not taken; placed earlier, it would
  // hide the Yarn rule.
  if (at("Library/Caches")) return "app caches";
  if (at(".cache")) return "tool caches in ~/.cache";
  if (at(".ollama")) return "Ollama models";
  if (Within(path, "/opt/homebrew/Cellar") ||
      Within(path, "/usr/local/Cellar")) {
    return "Homebrew packages";
  }
  // Equality on purpose: a single app inside the folder gets no label from this rule.
  if (path == "/Applications" || path == Under(home, "Applications")) {
    return "apps";
  }
  if (path == Under(home, "Library")) return "app data and caches";
  return "";
}

std::pair<ReclaimMethod, bool> Reclaim(std::string_view key) {
  struct ReclaimRow {
    std::string_view key, what, method, note;
  };
  static constexpr std::string_view kPnpmNote =
      "Removes only packages no project references, so it may free less.";
  static constexpr ReclaimRow kRows[] = {
      {"go_build_cache", "Go build cache", "go clean -cache",
       "Go rebuilds what it needs, so the next builds are slower."},
      {"go_mod_cache", "Go module cache", "go clean -modcache",
       "Modules download again when a build needs them."},
      {"npm_cache", "npm cache", "npm cache clean --force",
       "Packages download again when npm needs them."},
      {"pnpm_store", "pnpm store", "pnpm store prune", kPnpmNote},
      {"pnpm_store_xdg", "pnpm store", "pnpm store prune", kPnpmNote},
      {"yarn_cache", "Yarn cache", "yarn cache clean",
       "Packages download again when Yarn needs them."},
      {"bun_cache", "Bun cache", "bun pm cache rm",
       "Packages download again when Bun needs them."},
      {"xcode_derived_data", "Xcode build products",
       "delete the folder's contents with Xcode closed",
       "Xcode rebuilds them; the next builds are slower."},
  };
  for (const ReclaimRow& r : kRows) {
    if (r.key == key) {
      return {{std::string(r.what), std::string(r.method), std::string(r.note)},
              true};
    }
  }
  return {{}, false};
}

}  // namespace brevane::report
