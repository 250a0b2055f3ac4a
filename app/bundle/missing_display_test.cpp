/*
 * Runs MissingDisplay over a table of environments and arguments and compares the answer with the
 * expected message or none.
 */
#include "app/bundle/missing_display.h"

#include <gtest/gtest.h>

#include <map>

namespace brevane::kit {
namespace {

TEST(MissingDisplayTest, NamesWhatTheChosenPlatformLacks) {
  using Env = std::map<std::string, std::string>;
  // env holds the only variables that are set, args what follows the program's name, and want is
  // empty when a window can open.
  struct Case {
    Env env;
    std::vector<std::string> args;
    std::optional<std::string> want;
  };
  const std::string noX = "no display: DISPLAY is not set";
  // The rows go from the X11 default, where an empty DISPLAY counts as unset, through Wayland
  // sessions to QT_QPA_PLATFORM and last the argument, which beats the variable.
  const Case cases[] = {
      {{}, {}, noX},
      {{{"DISPLAY", ""}}, {}, noX},
      {{{"DISPLAY", ":0"}}, {}, std::nullopt},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, noX},
      {{{"XDG_SESSION_TYPE", "wayland"}},
       {},
       "no display: neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       {},
       std::nullopt},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, {}, std::nullopt},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, std::nullopt},
      {{{"QT_QPA_PLATFORM", "xcb"}}, {}, noX},
      {{{"QT_QPA_PLATFORM", "wayland-egl"}},
       {},
       "no display: WAYLAND_DISPLAY is not set"},
      {{{"QT_QPA_PLATFORM", "wayland;offscreen"}}, {}, std::nullopt},
      {{{"QT_QPA_PLATFORM", "xcb:dpi=96"}, {"DISPLAY", ":0"}},
       {},
       std::nullopt},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, noX},
      {{}, {"--platform", "minimal"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // MissingDisplay skips the first argument as the program's name, so one has to be there.
    std::vector<std::string> args = {"Brevane"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto got = MissingDisplay(args, [&](const char* name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    });
    // Spells out the case, so that a failure shows which row it came from.
    std::string line;
    for (const auto& [k, v] : c.env) line += k + "=" + v + " ";
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(got, c.want) << line;
  }
}

}  // namespace
}  // namespace brevane::kit
