/*
 * Decides from path text which protected folder, cloud folder or media library a path belongs to.
 * Relative table entries are joined to the home folder, and tests for a path inside a folder rest
 * on Within, which cleans both paths and matches whole components; RelativeTo may be called only
 * when Within holds. Media libraries are patterns rather than fixed paths, so they go through
 * MatchComponent, and only MediaIn, through Glob, reads the disk. An empty home matches nothing.
 */
#include "protect/folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <span>

#include "agent/paths.h"
#include "protect/guarded.h"
#include "protect/tables.h"

namespace brevane::protect {

using agent::CleanPath;
using agent::JoinPath;

std::vector<std::string> Dirs(std::string_view home) {
  std::vector<std::string> out;
  if (home.empty()) return out;
  const GuardedTables guarded = Guarded();
  out.reserve(guarded.TCC.size() + guarded.Vault.size() + kCloud.size());
  for (std::string_view rel : guarded.TCC) out.push_back(JoinPath(home, rel));
  for (std::string_view rel : guarded.Vault) {
    out.push_back(JoinPath(home, rel));
  }
  for (std::string_view rel : kCloud) out.push_back(JoinPath(home, rel));
  return out;
}

bool IsTCC(std::string_view home, std::string_view path) {
  if (home.empty()) return false;
  const std::string cleaned = CleanPath(path);
  return std::ranges::any_of(Guarded().TCC, [&](std::string_view rel) {
    return JoinPath(home, rel) == cleaned;
  });
}

bool Within(std::string_view path, std::string_view dir) {
  const std::string p = CleanPath(path);
  const std::string d = CleanPath(dir);
  if (p == d) return true;
  // Under "/" the test below would look for a second slash and turn down "/home".
  if (d == "/") return p.starts_with('/');
  // The slash after the prefix keeps /home/ann/Documents2 out of /home/ann/Documents.
  return p.size() > d.size() && p.starts_with(d) && p[d.size()] == '/';
}

std::string RelativeTo(std::string_view path, std::string_view dir) {
  const std::string p = CleanPath(path);
  const std::string d = CleanPath(dir);
  if (p == d) return ".";
  if (d == "/") return p.substr(1);
  return p.substr(d.size() + 1);
}

FolderMatch Folder(std::string_view home, std::string_view path) {
  if (home.empty()) return {};
  const GuardedTables guarded = Guarded();
  for (const auto& table : {guarded.TCC, guarded.Vault}) {
    for (std::string_view rel : table) {
      std::string folder = JoinPath(home, rel);
      if (Within(path, folder)) return {std::move(folder), false};
    }
  }
  for (std::string_view rel : kCloud) {
    std::string folder = JoinPath(home, rel);
    if (Within(path, folder)) return {std::move(folder), true};
  }
  return {};
}

bool Touches(std::string_view home, std::string_view root) {
  if (!Folder(home, root).folder.empty()) return true;
  return std::ranges::any_of(
      Dirs(home), [&](const std::string& dir) { return Within(dir, root); });
}

bool MatchComponent(std::string_view pattern, std::string_view name) {
  // Greedy match that backtracks to the last star only.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for nothing; each later mismatch returns here and lets it take one
      // more character. For "*.photoslibrary" and "a.b.photoslibrary" it takes "a", fails at "b",
      // then grows to "a.b".
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over after the name is used up means no match, unless it was only stars.
  return p == pattern.size();
}

namespace {

// Splits a two-component pattern such as "Pictures/*.photoslibrary".
std::pair<std::string_view, std::string_view> SplitPattern(
    std::string_view pattern) {
  // The pattern must hold a slash: without one, both halves would be the whole text.
  std::size_t slash = pattern.find('/');
  return {pattern.substr(0, slash), pattern.substr(slash + 1)};
}

bool MatchMedia(std::string_view first_two) {
  std::size_t slash = first_two.find('/');
  std::string_view a = first_two.substr(0, slash);
  std::string_view b = first_two.substr(slash + 1);
  return std::ranges::any_of(Guarded().Media, [&](std::string_view pattern) {
    auto [parent, name] = SplitPattern(pattern);
    return MatchComponent(parent, a) && MatchComponent(name, b);
  });
}

// The entries of dir whose names match the pattern, sorted.
std::vector<std::string> Glob(const std::string& dir,
                              std::string_view pattern) {
  std::vector<std::string> out;
  if (pattern.find('*') == std::string_view::npos) {
    std::string path = JoinPath(dir, pattern);
    struct stat st {};
    // lstat lets a link count as a match even when its target is gone.
    if (::lstat(path.c_str(), &st) == 0) out.push_back(std::move(path));
    return out;
  }
  DIR* d = ::opendir(dir.c_str());
  // A folder that is missing or may not be read yields no matches rather than an error.
  if (d == nullptr) return out;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (MatchComponent(pattern, name)) names.emplace_back(name);
  }
  ::closedir(d);
  // readdir promises no order, so sorting keeps the result the same from run to run.
  std::ranges::sort(names);
  for (const std::string& name : names) out.push_back(JoinPath(dir, name));
  return out;
}

}  // namespace

bool InMedia(std::string_view home, std::string_view path) {
  if (home.empty() || !Within(path, home)) return false;
  const std::string rel = RelativeTo(path, home);
  std::size_t first = rel.find('/');
  // Home itself and anything directly in it have no second component, so Pictures alone is not a
  // library.
  if (first == std::string::npos) return false;
  std::size_t second = rel.find('/', first + 1);
  // Pictures/a.photoslibrary/db/x is cut to Pictures/a.photoslibrary; with no second slash the
  // whole text is kept.
  return MatchMedia(std::string_view(rel).substr(0, second));
}

std::vector<std::string> MediaIn(std::string_view home,
                                 const std::vector<std::string>& allow) {
  std::vector<std::string> out;
  if (home.empty()) return out;
  for (std::string_view pattern : Guarded().Media) {
    auto [parent, name] = SplitPattern(pattern);
    const std::string parent_dir = JoinPath(home, parent);
    // An entry must equal the pattern's parent folder; one above or inside it allows nothing here,
    // and the folder is then not opened.
    bool allowed = std::ranges::any_of(allow, [&](const std::string& entry) {
      return CleanPath(entry) == parent_dir;
    });
    if (!allowed) continue;
    for (std::string& match : Glob(parent_dir, name)) {
      out.push_back(std::move(match));
    }
  }
  return out;
}

}  // namespace brevane::protect
