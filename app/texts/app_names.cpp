/*
 * Turns the environment into an ordered list of folders and of language keys once, when a book is
 * built, and answers names from those two lists afterwards. A lookup goes from the cache to the
 * folders, reads the head of the first entry that opens and hands its text to the parser, which
 * returns a name or none. The parser and the locale splitter keep no state, so they can be used
 * without a book. The order of both lists carries the precedence, so reordering them changes the
 * answers.
 */
#include "app/texts/app_names.h"

#include <algorithm>
#include <fstream>

#include "app/bundle/update_log.h"

namespace brevane::kit {
namespace {

// Desktop entries are a few KiB; a larger file is read only this far.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty string.
// AddFolder drops them later, as they do not start with a slash.
std::vector<std::string> SplitColons(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // The bound includes text.size(), so that a part after a final colon is still produced.
  while (i <= text.size()) {
    const std::size_t colon = std::min(text.find(':', i), text.size());
    out.emplace_back(text.substr(i, colon - i));
    i = colon + 1;
  }
  return out;
}

// Only absolute folders count, as the base directory rules say.
void AddFolder(std::vector<std::string>& folders, const std::string& base) {
  if (base.starts_with('/')) folders.push_back(base + "/applications");
}

// The result is a view into s and lives no longer than its text. Stripping "\r" lets entries with
// CRLF line ends parse like the others.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The escapes a desktop entry's string values may hold.
std::string Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    // Stepping over the escaped character here keeps it from being read again: an escaped
    // backslash followed by "s" gives a backslash and "s", not a space.
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        // Covers the escaped backslash, and drops the backslash before a character without a
        // meaning of its own.
        out += value[i];
    }
  }
  return out;
}

// part must not be empty, or the search would match at the same place for ever.
void RemoveAll(std::string& text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos;
       at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

// A file name of its own: no folder parts, nothing that leaves the folder.
bool UsableId(const std::string& id) {
  return !id.empty() && id != "." && id != ".." &&
         id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

// None means the file could not be opened; an empty file gives "", which still counts as found.
std::optional<std::string> ReadHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxEntryBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer makes read() set the fail state, so the count of bytes read is
  // what tells how much text there is.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

std::vector<std::string> LocaleKeys(std::string_view locale) {
  std::string_view modifier;
  // The modifier comes off before the codeset: in "de_DE.UTF-8@euro", cutting at the dot first
  // would lose "@euro" too.
  if (auto at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at);
    locale = locale.substr(0, at);
  }
  if (auto dot = locale.find('.'); dot != std::string_view::npos) {
    locale = locale.substr(0, dot);
  }
  std::string_view lang = locale, country;
  if (auto bar = locale.find('_'); bar != std::string_view::npos) {
    lang = locale.substr(0, bar);
    // country keeps its "_" and modifier its "@", so the keys below are plain concatenations and a
    // missing part adds nothing.
    country = locale.substr(bar);
  }
  std::vector<std::string> keys;
  if (lang.empty() || lang == "C" || lang == "POSIX") return keys;
  // Missing parts make equal keys: "de" would otherwise be listed four times.
  auto add = [&](std::string key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
      keys.push_back(std::move(key));
  };
  add(std::string(lang) + std::string(country) + std::string(modifier));
  add(std::string(lang) + std::string(country));
  add(std::string(lang) + std::string(modifier));
  add(std::string(lang));
  return keys;
}

std::optional<std::string> DesktopEntryName(
    std::string_view text, const std::vector<std::string>& localeKeys) {
  bool inEntry = false;
  std::optional<std::string> plain;
  // One slot per wanted key, so preference follows localeKeys and not the order of lines in the
  // file.
  std::vector<std::optional<std::string>> localised(localeKeys.size());
  bool hidden = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(text.substr(0, end));
    // The last line may lack a newline; the clamp keeps the removal within the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      if (inEntry) break;  // the entry's group has ended
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;  // malformed: skipped
    const std::string_view key = Trim(line.substr(0, equals));
    // Trimmed before unescaping, so that a space written as an escape at either end survives.
    const std::string value = Unescape(Trim(line.substr(equals + 1)));
    if (key == "Name") {
      plain = value;
    } else if (key == "Hidden") {
      hidden = value == "true";
    } else if (key.starts_with("Name[") && key.ends_with(']')) {
      // Strips the five characters of "Name[" and the closing bracket: "Name[de]" has 8
      // characters, so 2 are taken from position 5.
      const std::string_view locale = key.substr(5, key.size() - 6);
      for (std::size_t i = 0; i < localeKeys.size(); ++i) {
        if (localeKeys[i] == locale) localised[i] = value;
      }
    }
  }
  // Decided after the scan, because Hidden may stand below the names.
  if (hidden) return std::nullopt;
  std::optional<std::string> name = plain;
  for (const auto& candidate : localised) {
    if (candidate) {
      name = candidate;
      break;
    }
  }
  if (!name) return std::nullopt;
  RemoveAll(*name, ".app");
  if (Trim(*name).empty()) return std::nullopt;
  return name;
}

AppNameBook::AppNameBook(const EnvLookup& env) {
  const std::optional<std::string> dataHome = env("XDG_DATA_HOME");
  // An unset or relative XDG_DATA_HOME falls back to the folder under HOME.
  if (dataHome && dataHome->starts_with('/')) {
    AddFolder(folders_, *dataHome);
  } else if (auto home = env("HOME")) {
    AddFolder(folders_, *home + "/.local/share");
  }
  const std::optional<std::string> dataDirs = env("XDG_DATA_DIRS");
  // SplitColons returns strings of its own, so the loop does not depend on the temporary argument.
  for (const std::string& dir : SplitColons(
           dataDirs && !dataDirs->empty() ? *dataDirs
                                          : "/usr/local/share:/usr/share")) {
    AddFolder(folders_, dir);
  }
  // The first variable with a value decides, even if it yields no keys: LC_ALL=C gives plain names
  // whatever LANG says.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto locale = env(var); locale && !locale->empty()) {
      localeKeys_ = LocaleKeys(*locale);
      break;
    }
  }
}

std::optional<std::string> AppNameBook::name(const std::string& id) {
  if (auto it = cache_.find(id); it != cache_.end()) return it->second;
  ++lookups_;
  std::optional<std::string> found = lookUp(id);
  // A missing name is stored as well, so asking again does not touch the disk.
  cache_.emplace(id, found);
  return found;
}

std::optional<std::string> AppNameBook::lookUp(const std::string& id) const {
  // The identifier becomes part of a path below, so this check has to come first.
  if (!UsableId(id)) return std::nullopt;
  for (const std::string& folder : folders_) {
    // The first entry found decides, as it hides the ones after it.
    if (auto text = ReadHead(folder + "/" + id + ".desktop")) {
      return DesktopEntryName(*text, localeKeys_);
    }
  }
  return std::nullopt;
}

namespace AppNames {
std::optional<std::string> name(const std::string& id) {
  // Built on the first call; changes to the environment after that are not seen.
  static AppNameBook book(processEnv);
  return book.name(id);
}
}  // namespace AppNames

}  // namespace brevane::kit
