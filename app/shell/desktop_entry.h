// The app's desktop entry, so Brevane is in the applications menu. A
// release's first launch writes it into the user's applications folder
// with the bundle's real path, which the user chose: the Exec line is
// quoted by the Desktop Entry rules so any path runs as itself.
#pragma once

#include <string>
#include <string_view>

#include "app/bundle/update_log.h"
#include "errors/error.h"

namespace brevane::ui {

inline constexpr char kDesktopFileName[] = "app.brevane.Brevane.desktop";

// One argument of an Exec line: wrapped in double quotes when it holds a
// reserved character (inside them ", `, $ and \ get a backslash); every %
// is doubled, as a lone one would start a field code.
std::string QuoteExecArgument(std::string_view arg);

// A string value of a desktop file: backslash, newline, tab and carriage
// return escaped.
std::string EscapeDesktopValue(std::string_view value);

// The whole entry for the executable at that path (inside a bundle it names
// the icon the build painted there by its path); an error for a path
// that is not UTF-8 (a desktop file is UTF-8 text).
Result<std::string> DesktopEntryText(std::string_view executable);

// $XDG_DATA_HOME/applications (when absolute), else
// ~/.local/share/applications.
std::string UserApplicationsFolder(const kit::EnvLookup& env);

// Writes the entry there (mode 0644, atomically).
Status WriteUserDesktopEntry(std::string_view executable,
                             const kit::EnvLookup& env);

}  // namespace brevane::ui
