// Application display names by identifier, for the places that name a
// folder by the application that owns it (the forecast legend, the growth
// strip). On Linux an application is known by its desktop entry: the
// identifier names <id>.desktop in the applications folder of
// $XDG_DATA_HOME, then of each $XDG_DATA_DIRS folder, and the name is its
// "Name" in the user's language (else the plain "Name") with every ".app"
// removed. Answers, none included, are kept for the whole run: the views
// ask again on every redraw.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/bundle/env_lookup.h"

namespace brevane::kit {

class AppNameBook {
 public:
  // The applications folders and the language come from env.
  explicit AppNameBook(const EnvLookup& env);

  // The display name, or none for an identifier without an entry (or one
  // that could not name a file). Cached, case-sensitive.
  std::optional<std::string> name(const std::string& id);

  // How many identifiers were looked up on disk: the cache's witness.
  int lookups() const { return lookups_; }

 private:
  std::optional<std::string> lookUp(const std::string& id) const;

  std::vector<std::string> folders_;
  // Name[...] keys to try, the most specific first.
  std::vector<std::string> localeKeys_;
  std::unordered_map<std::string, std::optional<std::string>> cache_;
  int lookups_ = 0;
};

// Reads one desktop entry's text: the localised name of its
// [Desktop Entry] group with ".app" removed; none when it has no name or
// is hidden. Malformed lines are skipped.
std::optional<std::string> DesktopEntryName(
    std::string_view text, const std::vector<std::string>& localeKeys);

// The Name[...] keys for a locale such as "de_DE.UTF-8@euro": the desktop
// entry rules' order lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER,
// lang.
std::vector<std::string> LocaleKeys(std::string_view locale);

namespace AppNames {
// The process's book over its own environment. Main thread only.
std::optional<std::string> name(const std::string& id);
}  // namespace AppNames

}  // namespace brevane::kit
