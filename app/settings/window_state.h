// The main window's state kept across runs: which root it shows, the chart
// mode and the focused folder. Stored as the UTF-8 bytes of a compact JSON
// object ({"root", "mode", "focusPath" only when present}) in a data value
// of the user defaults, under a key that keeps test and development runs
// apart from an installed release.
#pragma once

#include <optional>
#include <string>

#include "app/bundle/env_lookup.h"
#include "app/settings/user_defaults.h"
#include "errors/error.h"

namespace brevane::kit {

struct WindowState {
  std::string root;
  std::string mode;  // "flame", "rings" or "blocks"
  std::optional<std::string> focusPath;

  // "app.brevane.window-state", or "app.brevane.<scope>.window-state".
  static std::string key(const std::optional<std::string>& scope);
  // $BREVANE_TEST_SCOPE made safe for a key; else none in a release or
  // with BREVANE_DEV_REAL=1; else "dev".
  static std::optional<std::string> scope(const EnvLookup& env, bool release);

  // The state under the key; none when absent or undecodable.
  static std::optional<WindowState> restore(
      const UserDefaults& defaults, const std::optional<std::string>& scope);
  Status save(UserDefaults& defaults,
              const std::optional<std::string>& scope) const;

  std::string encode() const;
  static std::optional<WindowState> decode(std::string_view bytes);

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

}  // namespace brevane::kit
