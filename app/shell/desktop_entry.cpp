/*
 * Builds the text of the applications-menu entry and writes it into the user's data folder. The
 * executable's path passes through two layers in a fixed order, first the quoting of an Exec
 * argument and then the escaping of a string value, because a reader undoes them in reverse. A
 * path that is not UTF-8 is turned away before the disk is touched.
 */
#include "app/shell/desktop_entry.h"

#include <filesystem>

#include "app/bundle/bundle.h"
#include "app/ui/pig/app_icon.h"
#include "cli/quote.h"
#include "cli/utf8.h"
#include "files/temp_file.h"

namespace brevane::ui {

std::string QuoteExecArgument(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote =
      arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    // Doubled with or without quotes: /opt/100%/x holds no reserved character and becomes
    // /opt/100%%/x, still bare.
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string EscapeDesktopValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Result<std::string> DesktopEntryText(std::string_view executable) {
  if (!cli::ValidUTF8(executable)) {
    return Fail("desktop entry: the app's path " + cli::Quote(executable) +
                " is not UTF-8 text");
  }
  // The icon the build painted into the bundle, by its path as Exec names
  // the executable: the user's icon theme does not hold it.
  std::string icon;
  if (auto icons = Bundle::of(std::string(executable)).icons()) {
    icon =
        "Icon=" + EscapeDesktopValue(IconSet::hicolorPath(*icons, 256)) + "\n";
  }
  // For /opt/$HOME/x quoting gives "/opt/\$HOME/x", and escaping then doubles the backslash to
  // "/opt/\\$HOME/x".
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Brevane\n"
         "Comment=See what fills the disk and when it will be full\n"
         "Exec=" +
         EscapeDesktopValue(QuoteExecArgument(executable)) + "\n" + icon +
         "Terminal=false\n"
         "Categories=System;Utility;\n"
         "StartupWMClass=Brevane\n";
}

std::string UserApplicationsFolder(const kit::EnvLookup& env) {
  // A relative XDG_DATA_HOME is treated as if it were unset.
  if (auto data = env("XDG_DATA_HOME"); data && data->starts_with('/'))
    return *data + "/applications";
  return env("HOME").value_or("") + "/.local/share/applications";
}

Status WriteUserDesktopEntry(std::string_view executable,
                             const kit::EnvLookup& env) {
  Result<std::string> text = DesktopEntryText(executable);
  if (!text) return std::unexpected(text.error());
  const std::string dir = UserApplicationsFolder(env);
  std::error_code ec;
  // The error code keeps this from throwing; if the folder cannot be made, the write below fails
  // and its Status reaches the caller.
  std::filesystem::create_directories(dir, ec);
  return files::WriteAtomic(dir + "/" + kDesktopFileName, *text, 0644);
}

}  // namespace brevane::ui
