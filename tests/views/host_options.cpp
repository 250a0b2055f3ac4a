/*
 * Turns the host's argument list into HostOptions, or into an error whose message says what was
 * refused. One pass from left to right consumes each option with its value, so a repeated option
 * keeps its last value. Rules that span several arguments are checked after the pass, which makes
 * them independent of order.
 */
#include "host_options.h"

#include <charconv>

namespace brevane::views {
namespace {

// Each number must fill its whole side of the first 'x', because from_chars stops quietly at the
// first character it cannot use. "960x600x2" reads 600, stops before "x2" and is refused. The
// outputs may be written even on failure.
bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* end = text.data() + text.size();
  auto [w_end, w_err] = std::from_chars(text.data(), text.data() + x, width);
  auto [h_end, h_err] = std::from_chars(text.data() + x + 1, end, height);
  return w_err == std::errc() && h_err == std::errc() &&
         w_end == text.data() + x && h_end == end && width > 0 && height > 0 &&
         width <= 8192 && height <= 8192;
}

}  // namespace

Result<HostOptions> ParseHostOptions(const std::vector<std::string>& args) {
  HostOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--root" || arg == "--mode" ||
                            arg == "--size" || arg == "--appearance" ||
                            arg == "--shot";
    // Guards every args[++i] below from reading past the end. The value itself is taken as it
    // comes, so "--root --disk" makes "--disk" the root.
    if (takesValue && i + 1 == args.size()) {
      return Fail(arg + " needs a value");
    }
    if (arg == "--root") {
      options.root = args[++i];
    } else if (arg == "--disk") {
      options.disk = true;
    } else if (arg == "--mode") {
      auto mode = kit::Instrument::ModeFromRaw(args[++i]);
      if (!mode) return Fail("--mode takes flame, rings or blocks");
      options.mode = *mode;
    } else if (arg == "--size") {
      if (!ParseSize(args[++i], options.width, options.height)) {
        return Fail("--size takes WIDTHxHEIGHT, such as 960x600");
      }
    } else if (arg == "--appearance") {
      const std::string& value = args[++i];
      if (value != "dark" && value != "light") {
        return Fail("--appearance takes dark or light");
      }
      options.light = value == "light";
    } else if (arg == "--shot") {
      options.shot = args[++i];
    } else if (arg.starts_with("-")) {
      // Tested before the view name, so a mistyped option is not taken for a view.
      return Fail("unknown option " + arg);
    } else if (options.view.empty()) {
      options.view = arg;
    } else {
      return Fail("one view at a time, not " + arg);
    }
  }
  if (options.view.empty()) return Fail("name a view to show");
  if (options.root && options.disk) return Fail("--root or --disk, not both");
  return options;
}

}  // namespace brevane::views
