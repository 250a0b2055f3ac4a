/*
 * Turns an absolute path into a short label by trying ever less specific readings: a fixed table
 * of tool folders, then an application's own folder below the Library or an XDG folder, and at
 * last a shortened path. The first reading that succeeds is the answer, so the order inside
 * human() decides between readings that overlap. The work is on text alone: the disk is not
 * consulted, and ".." or symbolic links are not resolved. The overloads that take a home string
 * first build a Folders from the process environment and then call the ones that take Folders.
 */
#include "app/texts/place_name.h"

#include <QString>
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "app/bundle/update_log.h"

namespace brevane::kit::PlaceName {
namespace {

using Parts = std::vector<std::string_view>;

// The "/"-separated parts, empty ones dropped.
Parts components(std::string_view path) {
  // The parts are views into path, so they are valid only as long as the text behind it.
  Parts out;
  std::size_t i = 0;
  while (i < path.size()) {
    // With no further slash, find gives npos; the min turns that into the end of the path, so the
    // last part is kept and the loop then ends.
    const std::size_t slash = std::min(path.find('/', i), path.size());
    if (slash > i) out.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return out;
}

std::string joined(std::span<const std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// A folder that names nothing ("", "/") is no home: every absolute path
// would begin with it and read as a place inside it.
bool usable(std::string_view folder) {
  return folder.find_first_not_of('/') != std::string_view::npos;
}

// What follows folder + "/" in path, when the path lies below the folder.
std::optional<std::string_view> below(std::string_view path,
                                      std::string_view folder) {
  // The size test has to come before path[folder.size()] is read. The slash test keeps
  // "/home/annex" from counting as below "/home/ann". A path equal to the folder gives none.
  if (!usable(folder) || path.size() <= folder.size() ||
      !path.starts_with(folder) || path[folder.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(folder.size() + 1);
}

// The path is folder/place or lies below it.
bool under(std::string_view path, std::string_view folder,
           std::string_view place) {
  auto rest = below(path, folder);
  if (!rest || !rest->starts_with(place)) return false;
  // A match must end at a component boundary: "go-build" covers "go-build" and "go-build/ab" but
  // not "go-buildx".
  return rest->size() == place.size() || (*rest)[place.size()] == '/';
}

enum class Base { home, cache, data, anywhere };

// place is relative to the folder that base selects and may span several components. For
// Base::anywhere it is compared with one component at a time, so it must not contain a slash.
struct Known {
  Base base;
  std::string_view place;
  std::string_view name;
};

// Tried in order. The cache-folder entries are where the same tools keep
// the caches the Library's caches folder holds elsewhere; pnpm keeps its
// store in the data folder, which $XDG_DATA_HOME can move off
// ~/.local/share.
constexpr std::array kKnown{
    Known{Base::home, "Library/Caches/go-build", "Go build cache"},
    Known{Base::cache, "go-build", "Go build cache"},
    Known{Base::home, "go/pkg/mod", "Go module cache"},
    Known{Base::anywhere, "node_modules", "npm packages"},
    Known{Base::home, "Library/Developer/Xcode/DerivedData",
          "Xcode build products"},
    Known{Base::home, "Library/Group Containers/HUAQ24HBR6.dev.orbstack",
          "OrbStack containers and VMs"},
    Known{Base::home, ".orbstack", "OrbStack containers and VMs"},
    Known{Base::home, "Library/Containers/com.docker.docker", "Docker data"},
    Known{Base::home, ".ollama", "Ollama models"},
    Known{Base::home, ".npm", "npm cache"},
    Known{Base::home, "Library/pnpm/store", "pnpm store"},
    Known{Base::home, ".local/share/pnpm/store", "pnpm store"},
    Known{Base::data, "pnpm/store", "pnpm store"},
    Known{Base::home, "Library/Caches/Yarn", "Yarn cache"},
    Known{Base::cache, "yarn", "Yarn cache"},
    Known{Base::home, ".bun/install/cache", "Bun cache"},
};

struct LibraryFolder {
  std::string_view folder;
  std::string_view label;
};

// folder is compared with the first component below Library, and label is the word put after the
// application's name.
constexpr std::array kLibraryFolders{
    LibraryFolder{"Application Support", "data"},
    LibraryFolder{"Containers", "container"},
    LibraryFolder{"Group Containers", "shared data"},
    LibraryFolder{"Caches", "cache"},
};

// Vendors whose folders hold one folder per product ("Google/Chrome").
bool vendor(std::string_view name) {
  // The comparison is case-sensitive, so "mozilla" is not taken for a vendor.
  static const std::array<std::string_view, 7> kVendors{
      "Google",        "Microsoft", "JetBrains", "Adobe",
      "BraveSoftware", "Mozilla",   "Apple"};
  return std::find(kVendors.begin(), kVendors.end(), name) != kVendors.end();
}

// Range comparisons give false for the bytes of non-ASCII UTF-8 text whether char is signed or
// not; std::isdigit is undefined for negative values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Ten upper-case letters or digits: a team identifier in front of a group
// container's name.
bool teamID(std::string_view part) {
  return part.size() == 10 && std::all_of(part.begin(), part.end(), [](char c) {
           return isDigit(c) || (c >= 'A' && c <= 'Z');
         });
}

// Only the first character changes. The detour through QString lets a letter of several bytes be
// raised too: "émile" becomes "Émile".
std::string capitalised(std::string_view text) {
  if (text.empty()) return {};
  const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
  // The first character may be two UTF-16 units.
  const qsizetype first = whole.at(0).isHighSurrogate() ? 2 : 1;
  return (whole.left(first).toUpper() + whole.mid(first)).toStdString();
}

std::optional<std::string> lookUp(const AppNameLookup& appName,
                                  const std::string& id) {
  // Calling an empty std::function throws, so a caller without a lookup is answered here with
  // none.
  if (!appName) return std::nullopt;
  return appName(id);
}

// app + " " + label for the application folder at the start of parts.
std::optional<std::string> appFolder(const Parts& parts, std::size_t at,
                                     std::string_view label,
                                     const AppNameLookup& appName) {
  // at is 1 when parts begins with the Library folder's own name and 0 when it begins just below
  // an XDG folder. A junk name gives none, so human() goes on to tail(): ".cache/3f2a9c1e" in the
  // home reads "~/.cache".
  if (parts.size() <= at || junk(parts[at])) return std::nullopt;
  std::optional<std::string_view> next2;
  if (parts.size() > at + 1) next2 = parts[at + 1];
  return app(parts[at], next2, appName) + " " + std::string(label);
}

}  // namespace

Folders Folders::of(std::string_view home, const EnvLookup& env) {
  Folders out{std::string(home), {}, {}};
  while (out.home.size() > 1 && out.home.ends_with('/')) out.home.pop_back();
  // The defaults are built after the trim, so "/home/ann/" gives "/home/ann/.cache" without a
  // doubled slash.
  out.cache = out.home + "/.cache";
  out.data = out.home + "/.local/share";
  // The base directory rules: a relative value is to be ignored.
  auto absolute = [&](const char* name, std::string& into) {
    auto value = env ? env(name) : std::nullopt;
    // An unset, empty or relative value leaves the default already stored in into.
    if (!value || !value->starts_with('/')) return;
    into = *value;
    while (into.size() > 1 && into.ends_with('/')) into.pop_back();
  };
  absolute("XDG_CACHE_HOME", out.cache);
  absolute("XDG_DATA_HOME", out.data);
  return out;
}

Folders Folders::of(std::string_view home) { return of(home, EnvLookup{}); }

std::optional<std::string> known(std::string_view path,
                                 const Folders& folders) {
  for (const Known& k : kKnown) {
    bool hit = false;
    switch (k.base) {
      case Base::home:
        hit = under(path, folders.home, k.place);
        break;
      case Base::cache:
        hit = under(path, folders.cache, k.place);
        break;
      case Base::data:
        hit = under(path, folders.data, k.place);
        break;
      case Base::anywhere: {
        // Whole components are compared, at any depth and also outside the home:
        // "/x/my_node_modules" does not match.
        const Parts parts = components(path);
        hit = std::find(parts.begin(), parts.end(), k.place) != parts.end();
        break;
      }
    }
    if (hit) return std::string(k.name);
  }
  return std::nullopt;
}

std::optional<std::string> known(std::string_view path, std::string_view home) {
  return known(path, Folders::of(home, processEnv));
}

std::string human(std::string_view path, const Folders& folders,
                  const AppNameLookup& appName) {
  // Known places go first; otherwise "Library/Caches/go-build" would read as "go-build cache".
  if (auto name = known(path, folders)) return *name;
  if (auto rest = below(path, folders.home);
      rest && rest->starts_with("Library/")) {
    // 8 is the length of "Library/".
    const Parts parts = components(rest->substr(8));
    for (const LibraryFolder& f : kLibraryFolders) {
      // With fewer than two parts the path is the Library folder's subfolder itself, which belongs
      // to no application and is left to tail().
      if (parts.size() < 2 || parts[0] != f.folder) continue;
      if (auto name = appFolder(parts, 1, f.label, appName)) return *name;
    }
  }
  // The deeper of the two XDG folders first, should one hold the other.
  const bool cacheFirst = folders.cache.size() >= folders.data.size();
  // With data at "/d" and cache at "/d/cache", trying data first would turn "/d/cache/x" into
  // "cache data". The entries are views into folders.
  const std::array<LibraryFolder, 2> xdg{
      LibraryFolder{cacheFirst ? folders.cache : folders.data,
                    cacheFirst ? "cache" : "data"},
      LibraryFolder{cacheFirst ? folders.data : folders.cache,
                    cacheFirst ? "data" : "cache"}};
  for (const LibraryFolder& f : xdg) {
    auto rest = below(path, f.folder);
    if (!rest) continue;
    if (auto name = appFolder(components(*rest), 0, f.label, appName)) {
      return *name;
    }
    // Once the path lies below the deeper folder, the outer one must not be tried:
    // "/d/cache/123456" would again become "cache data".
    break;
  }
  return tail(path, folders.home);
}

std::string human(std::string_view path, std::string_view home,
                  const AppNameLookup& appName) {
  return human(path, Folders::of(home, processEnv), appName);
}

std::string app(std::string_view next, std::optional<std::string_view> next2,
                const AppNameLookup& appName) {
  std::string_view name = next;
  // Only name loses the prefix. The plain-folder branch below returns next, so "group.thing" stays
  // whole.
  if (name.starts_with("group.")) name.remove_prefix(6);
  Parts parts;
  for (std::size_t i = 0; i <= name.size();) {
    const std::size_t dot = std::min(name.find('.', i), name.size());
    if (dot > i) parts.push_back(name.substr(i, dot - i));
    i = dot + 1;
  }
  // Fewer than two dotted parts means a plain folder name rather than an identifier; the lookup is
  // not asked, and only a vendor's folder takes in the name below it.
  if (parts.size() < 2) {
    if (next2 && vendor(next) && !junk(*next2)) {
      return std::string(next) + " " + std::string(*next2);
    }
    return std::string(next);
  }
  if (auto found = lookUp(appName, std::string(name))) return *found;
  // The full identifier was not found, so the team identifier is dropped and the rest tried:
  // "ABCDE12345.com.example.app" is looked up as "com.example.app".
  if (teamID(parts[0])) {
    std::string rest;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (!rest.empty()) rest += '.';
      rest += parts[i];
    }
    if (auto found = lookUp(appName, rest)) return *found;
  }
  return capitalised(parts.back());
}

std::string tail(std::string_view path, std::string_view home) {
  Parts parts = components(path);
  while (!parts.empty() && junk(parts.back())) parts.pop_back();
  const Parts homeParts = components(home);
  // Comparing components makes trailing slashes irrelevant. A home without components would be a
  // prefix of every path, so it counts as no home.
  const bool inHome =
      !homeParts.empty() && parts.size() >= homeParts.size() &&
      std::equal(homeParts.begin(), homeParts.end(), parts.begin());
  // The home goes before the junk filter runs, since homeParts.size() counts unfiltered
  // components.
  if (inHome) parts.erase(parts.begin(), parts.begin() + homeParts.size());
  std::erase_if(parts, [](std::string_view part) { return junk(part); });
  if (inHome && parts.empty()) return "~";
  // Up to three components below the home are shown in full; with four, "/a/b/c/d", only the last
  // two remain.
  if (inHome && parts.size() <= 3) return "~/" + joined(parts);
  // last(keep) requires keep to be no larger than the number of parts, which may be one or none.
  const std::size_t keep = std::min<std::size_t>(parts.size(), 2);
  return "\u2026/" + joined(std::span(parts).last(keep));
}

// Dashes are skipped and hex counts every other character, so a UUID is judged by its digits
// alone. A digit is required because words such as "deadbeef" consist of hexadecimal letters too.
bool junk(std::string_view s) {
  std::size_t hex = 0;
  bool digit = false;
  bool allHex = true;
  for (char c : s) {
    if (c == '-') continue;
    ++hex;
    allHex = allHex && isHex(c);
    digit = digit || isDigit(c);
  }
  if (hex > 7 && allHex && digit) return true;
  // Shorter numbers need four digits and no dash: "2024" is junk, "123" and "12-34" are not.
  return s.size() >= 4 && std::all_of(s.begin(), s.end(), isDigit);
}

}  // namespace brevane::kit::PlaceName
