/*
 * Checks a command line by whole-string comparison against two fixed tables, one of accepted names
 * and one of options that need values. The two checks look from the second argument on, since the
 * first is the program path, and give back nothing when they find no problem. The check for
 * missing values reports one problem per call, so a line with two faults shows the second only
 * after the first is put right. The tables are built on first use and shared by later calls.
 */
#include "app/entry/command_line_arguments.h"

#include <algorithm>

namespace brevane::kit::CommandLineArguments {

// The std::less<> comparator lets contains take a string_view without building a std::string
// first.
const std::set<std::string, std::less<>>& known() {
  static const std::set<std::string, std::less<>> kKnown{
      "--after",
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
      "--width",
  };
  return kKnown;
}

// A flag added here must also stand in known(), or unknown() refuses it before its values are
// looked at. The views point at string literals, so they stay valid for the whole run.
const std::vector<std::pair<std::string_view, int>>& required() {
  static const std::vector<std::pair<std::string_view, int>> kRequired{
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
  return kRequired;
}

std::optional<std::string> unknown(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    // The whole argument must match, so "--root=/data" is reported although "--root" is known. A
    // value that begins with "--" is tested like an option too.
    if (args[i].starts_with("--") && !known().contains(args[i])) {
      return args[i];
    }
  }
  return std::nullopt;
}

std::optional<std::string> missing(const std::vector<std::string>& args) {
  // "--root" alone means the home folder; an empty name is no folder.
  if (args.size() >= 2) {
    const auto root = std::find(args.begin() + 1, args.end(), "--root");
    if (root != args.end() && root + 1 != args.end() && (root + 1)->empty()) {
      return "root: FAIL, --root needs an argument, not an empty one";
    }
  }
  for (const auto& [flag, count] : required()) {
    // The size test keeps begin() + 1 from stepping past the end of an empty vector.
    const auto at = args.size() < 2
                        ? args.end()
                        : std::find(args.begin() + 1, args.end(), flag);
    if (at == args.end()) continue;
    const auto values = at + 1;
    const auto available = args.end() - values;
    // Caps the range scanned below at what is really there. For "--history-frames 3" with nothing
    // after it, available is 1 and count is 2, so given is 1 and the scan stops at the end of the
    // arguments.
    const auto given = std::min<std::ptrdiff_t>(available, count);
    const bool lacking =
        available < count ||
        std::any_of(values, values + given,
                    [](const std::string& v) { return v.starts_with("--"); });
    const std::string name(flag.substr(2));
    // An empty value names no folder or file: "" is not the current one.
    if (!lacking && std::any_of(values, values + given,
                                [](const auto& v) { return v.empty(); })) {
      return name + ": FAIL, " + std::string(flag) +
             " needs an argument, not an empty one";
    }
    // Too few values outranks an empty one: "--history-frames" followed by a single "" is told it
    // needs 2 arguments.
    if (!lacking) continue;
    const std::string needs =
        count == 1 ? "an argument" : std::to_string(count) + " arguments";
    return name + ": FAIL, " + std::string(flag) + " needs " + needs;
  }
  return std::nullopt;
}

bool has(const std::vector<std::string>& args, std::string_view option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

std::optional<std::string> value(const std::vector<std::string>& args,
                                 std::string_view option) {
  const auto at = std::find(args.begin(), args.end(), option);
  // The second test keeps at + 1 from being read when the option stands last.
  if (at == args.end() || at + 1 == args.end()) return std::nullopt;
  return *(at + 1);
}

}  // namespace brevane::kit::CommandLineArguments
