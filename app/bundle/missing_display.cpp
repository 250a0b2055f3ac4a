/*
 * Works out which platforms Qt would try and which display variables they lack. MissingDisplay
 * walks the list from Platforms and answers none at the first one that is not judged or has its
 * variable set; otherwise it words the message from the variables it collected.
 */
#include "app/bundle/missing_display.h"

#include <algorithm>
#include <string_view>

namespace brevane::kit {
namespace {

std::vector<std::string> Platforms(const std::vector<std::string>& args,
                                   const EnvLookup& env) {
  std::string chosen;
  // The last -platform wins, and one without a value after it is ignored.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "-platform" || args[i] == "--platform") chosen = args[i + 1];
  }
  if (chosen.empty()) chosen = env("QT_QPA_PLATFORM").value_or("");
  if (chosen.empty()) {
    chosen = env("XDG_SESSION_TYPE") == std::optional<std::string>("wayland")
                 ? "wayland;xcb"
                 : "xcb";
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  // "wayland;xcb:a=b" gives wayland and xcb. At the last piece end is the length, so start passes
  // it and the loop stops.
  while (start <= chosen.size()) {
    const std::size_t end = std::min(chosen.find(';', start), chosen.size());
    // "xcb:option=value" carries the platform's options after a colon.
    std::string name = chosen.substr(start, end - start);
    name = name.substr(0, name.find(':'));
    if (!name.empty()) out.push_back(std::move(name));
    start = end + 1;
  }
  return out;
}

bool Set(const EnvLookup& env, const char* name) {
  const std::optional<std::string> value = env(name);
  return value && !value->empty();
}

}  // namespace

std::optional<std::string> MissingDisplay(const std::vector<std::string>& args,
                                          const EnvLookup& env) {
  std::vector<std::string> unset;
  for (const std::string& platform : Platforms(args, env)) {
    const char* variable = platform == "xcb" ? "DISPLAY"
                           : std::string_view(platform).starts_with("wayland")
                               ? "WAYLAND_DISPLAY"
                               : nullptr;
    if (variable == nullptr || Set(env, variable)) return std::nullopt;
    // Platforms sharing a variable add it once, so unset holds at most two names.
    if (std::find(unset.begin(), unset.end(), variable) == unset.end()) {
      unset.emplace_back(variable);
    }
  }
  // Nothing was judged, as when the list is just ";".
  if (unset.empty()) return std::nullopt;
  if (unset.size() == 1) return "no display: " + unset[0] + " is not set";
  return "no display: neither " + unset[0] + " nor " + unset[1] + " is set";
}

}  // namespace brevane::kit
