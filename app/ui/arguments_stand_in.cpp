/*
 * Checks the app's command line against two fixed tables, one of the option names that exist and
 * one of the options that need values. unknown() looks up each element that begins with "--" in
 * the first table through known(), and missing() walks the second and looks at what follows each
 * option in the arguments. Both return the first problem found, or nullopt when there is none, and
 * change nothing. The tables are separate: an option that needs values has to be in both, or
 * unknown() reports it however well its values are given.
 */
#include "ui/arguments_stand_in.h"

#include <algorithm>
#include <array>

namespace brevane::ui::CommandLineArguments {
namespace {

// Sorted, for a binary search.
constexpr std::array<std::string_view, 72> kKnown = {"--after",
                                                     "--after-fine",
                                                     "--agent",
                                                     "--agent-fda",
                                                     "--appearance",
                                                     "--auto-update",
                                                     "--banners",
                                                     "--base",
                                                     "--before-fine",
                                                     "--compare",
                                                     "--compared-with",
                                                     "--entry",
                                                     "--explain",
                                                     "--fill",
                                                     "--first-run",
                                                     "--fixture",
                                                     "--focus",
                                                     "--forecast-state",
                                                     "--forecast-window",
                                                     "--frames",
                                                     "--height",
                                                     "--help",
                                                     "--history",
                                                     "--history-budget",
                                                     "--history-frames",
                                                     "--history-stops",
                                                     "--horizon",
                                                     "--hover-throttle",
                                                     "--iconset",
                                                     "--interact",
                                                     "--last-outcome",
                                                     "--login",
                                                     "--lost",
                                                     "--measure",
                                                     "--measure-strip",
                                                     "--measure-transition",
                                                     "--measuring",
                                                     "--menu",
                                                     "--menubar-style",
                                                     "--mode",
                                                     "--no-agent",
                                                     "--now",
                                                     "--privacy",
                                                     "--privacy-identity",
                                                     "--qa-script",
                                                     "--reduce",
                                                     "--requirement",
                                                     "--review",
                                                     "--root",
                                                     "--scale",
                                                     "--scan-every",
                                                     "--scan-mode",
                                                     "--series",
                                                     "--showing",
                                                     "--snapshot",
                                                     "--state",
                                                     "--stops",
                                                     "--throttle",
                                                     "--trace-disk",
                                                     "--trace-first-scan",
                                                     "--trace-history",
                                                     "--trace-history-drag",
                                                     "--trace-history-timing",
                                                     "--trace-hover",
                                                     "--trace-reload",
                                                     "--trace-rings",
                                                     "--transition-frames",
                                                     "--undecided-lost",
                                                     "--update-now",
                                                     "--verify-update",
                                                     "--view",
                                                     "--width"};

}  // namespace

// The order here decides which fault missing() reports when there are several, not the order on
// the command line. An option of kKnown that is absent here, such as "--width", is never reported
// for lacking a value. The vector is filled at program start, so initialisers of globals in other
// source files must not read it.
const std::vector<std::pair<std::string_view, int>> required = {
    {"--iconset", 1},
    {"--snapshot", 1},
    {"--transition-frames", 1},
    {"--measure", 1},
    {"--measure-transition", 1},
    {"--qa-script", 1},
    {"--interact", 1},
    {"--history-frames", 2},
    {"--trace-history-drag", 1},
    {"--trace-history-timing", 1},
    {"--trace-history", 1},
    {"--trace-first-scan", 1},
    {"--trace-rings", 1},
    {"--trace-hover", 1},
    {"--trace-reload", 1},
};

bool known(std::string_view option) {
  // The search compares bytes, so a new name has to go in at its sorted place or it, and others
  // near it, may not be found. A prefix sorts before the longer name, and "-" before letters:
  // "--measure", "--measure-strip", "--measuring". The array's length has to grow with it.
  return std::binary_search(kKnown.begin(), kKnown.end(), option);
}

std::optional<std::string> unknown(const std::vector<std::string>& args) {
  // Element 0 is the program's own path, not an option.
  for (std::size_t i = 1; i < args.size(); ++i) {
    // The whole element has to match, so "--width=300" is reported although "--width" is known,
    // and so is a bare "--". A value that begins with "--" is judged as an option too, while "-x"
    // passes.
    if (args[i].starts_with("--") && !known(args[i])) return args[i];
  }
  return std::nullopt;
}

std::optional<std::string> missing(const std::vector<std::string>& args) {
  // Goes by the table, not by the arguments: for {"app", "--measure", "--snapshot"} it is
  // "--snapshot" that is reported, since its entry comes before that of "--measure".
  for (const auto& [option, count] : required) {
    // Finds the first occurrence alone; a later repeat of the same option is not checked.
    const auto at = std::find(args.begin(), args.end(), option);
    if (at == args.end()) continue;
    // The number of elements behind the option: with {"app", "--history-frames", "out"} it is 3 -
    // 1 - 1 = 1, short of the 2 needed.
    const auto after = static_cast<std::size_t>(args.end() - at - 1);
    bool short_of = after < static_cast<std::size_t>(count);
    // Runs only when enough elements follow, which keeps at[k] inside the vector. With "out" and
    // "--width" behind "--history-frames", k = 2 finds an option where the second value belongs.
    // An empty value or one with a single dash, such as "-1", counts as a value.
    for (int k = 1; !short_of && k <= count; ++k)
      short_of = at[k].starts_with("--");
    if (!short_of) continue;
    const std::string name(option);
    // Dropping two characters takes off the leading dashes, which relies on every entry of the
    // table beginning with "--".
    return name.substr(2) + ": FAIL, " + name + " needs " +
           (count == 1 ? std::string("an argument")
                       : std::to_string(count) + " arguments");
  }
  return std::nullopt;
}

}  // namespace brevane::ui::CommandLineArguments
