/*
 * Reads the options of an off-screen run straight from the argument list and refuses bad ones
 * before anything is drawn. The test for an off-screen run gates both the appearance and the range
 * checks, so an interactive start passes them untouched, while the clock check looks at --now in
 * whatever list it is given. Failures come back as messages for the caller to print. The one piece
 * of state is the pinned appearance, which PinAppearance sets and PinnedAppearance reads; the
 * checks themselves never set it.
 */
#include "app/entry/offscreen_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/bundle/update_log.h"
#include "app/entry/command_line_arguments.h"
#include "app/format/number_text.h"

namespace brevane::ui {
namespace {

// Empty until PinAppearance is called. It has no lock, so it must be set before other threads read
// it.
std::optional<Appearance> g_pinned;

using kit::CommandLineArguments::has;
using kit::CommandLineArguments::value;

}  // namespace

namespace OffscreenAppearance {

// Looks at each argument, values included, and compares whole words, so "--snapshot=x" does not
// count. Any word that starts with "--trace-" does, which means a new trace mode needs no entry in
// the list.
bool isOffscreenRun(const std::vector<std::string>& args) {
  static constexpr std::string_view kModes[] = {
      "--snapshot",           "--measure",       "--transition-frames",
      "--measure-transition", "--measure-strip", "--interact",
      "--qa-script",          "--iconset",       "--history-frames"};
  return std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return a.starts_with("--trace-") ||
           std::find(std::begin(kModes), std::end(kModes), a) !=
               std::end(kModes);
  });
}

Result<std::optional<Appearance>> pinned(const std::vector<std::string>& args) {
  if (!isOffscreenRun(args)) return std::nullopt;
  if (!has(args, "--appearance")) return Appearance::dark;
  const std::optional<std::string> given = value(args, "--appearance");
  // An option without a value leaves this optional empty, which equals neither word, so it ends in
  // the same error as "blue" or "Light".
  if (given == "dark") return Appearance::dark;
  if (given == "light") return Appearance::light;
  return Fail("--appearance takes dark or light");
}

}  // namespace OffscreenAppearance

namespace OffscreenClock {
namespace {

// "YYYY-MM-DDThh:mm:ss" then "Z" or "+hh:mm"/"-hh:mm": the form the
// time reader also takes, less its fractions of a second.
bool WholeSecondsShape(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  // Does not check the length itself: the callers must make sure that the text reaches at least to
  // the end of the shape. A 'd' in the shape stands for a digit, and other characters must match
  // exactly.
  const auto digitsAt = [&](std::size_t at, std::string_view shape) {
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const char c = text[at + i];
      if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
    }
    return true;
  };
  // The length is tested first because digitsAt reads 19 characters. Only the shape is judged, so
  // month 13 gets through here and is left to the time reader.
  if (text.size() < kShape.size() || !digitsAt(0, kShape)) return false;
  const std::string_view zone = text.substr(kShape.size());
  if (zone == "Z") return true;
  // Exactly six characters must remain, which keeps the read of "dd:dd" after the sign inside the
  // text and refuses "+0200".
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
         digitsAt(kShape.size() + 1, "dd:dd");
}

}  // namespace

// 20735 days of 86400 seconds, plus 34860 seconds for 09:41.
kit::Time fixed() { return kit::Time(std::chrono::seconds(1'791'538'860)); }

Result<kit::Time> now(const std::vector<std::string>& args) {
  static constexpr char kMessage[] =
      "--now takes an ISO 8601 time, such as 2026-10-09T09:41:00Z";
  if (!has(args, "--now")) return fixed();
  const std::optional<std::string> given = value(args, "--now");
  if (!given || !WholeSecondsShape(*given)) return Fail(kMessage);
  // The shape alone would accept 2026-02-30; the reader refuses a date that does not exist, and
  // the caller sees the same message.
  Result<kit::Time> t = kit::ParseRFC3339(*given);
  if (!t) return Fail(kMessage);
  return *t;
}

}  // namespace OffscreenClock

namespace OffscreenInput {
namespace {

using Args = std::vector<std::string>;

// The number rule: absent passes with the default; present, the value
// must read as a finite number within [low, high].
Result<double> Bounded(const Args& args, std::string_view option, double low,
                       double high, double absent) {
  if (!has(args, option)) return absent;
  const std::optional<std::string> text = value(args, option);
  const std::optional<double> number =
      text ? kit::NumberText::read(*text) : std::nullopt;
  // The finite test is needed for NaN, which compares false with both bounds and would otherwise
  // pass.
  if (!number || !std::isfinite(*number) || *number < low || *number > high) {
    return Fail(std::string(option) + " needs a finite number in " +
                kit::NumberText::of(low) + "..." + kit::NumberText::of(high));
  }
  return *number;
}

Status Stops(const Args& args) {
  if (!has(args, "--stops")) return {};
  const std::optional<std::string> text = value(args, "--stops");
  if (!text) return Fail("--stops needs hours, e.g. 168h,24h,1h");
  static constexpr char kBad[] =
      "--stops needs finite positive hours, e.g. 168h,24h,1h";
  std::size_t pieces = 0;
  std::size_t start = 0;
  while (true) {
    // At the last piece find returns npos, which is cut to the text's length. "168h,24h,1h" gives
    // the ranges 0 to 4, 5 to 8 and 9 to 11, and 11 is the length, so the loop ends.
    const std::size_t end = std::min(text->find(',', start), text->size());
    const std::string_view piece =
        std::string_view(*text).substr(start, end - start);
    // An empty piece, as in "24h,,1h" or after a trailing comma, does not end in 'h' and fails
    // here, so the length minus one below can't wrap around.
    if (++pieces > 256 || !piece.ends_with('h')) return Fail(kBad);
    const std::optional<double> hours =
        kit::NumberText::read(piece.substr(0, piece.size() - 1));
    if (!hours || !std::isfinite(*hours) || *hours <= 0 || *hours > 876000)
      return Fail(kBad);
    if (end == text->size()) return {};
    start = end + 1;
  }
}

}  // namespace

Status validate(const Args& args) {
  if (!OffscreenAppearance::isOffscreenRun(args)) return {};
  const bool historyFrames = has(args, "--history-frames");
  Result<double> width =
      Bounded(args, "--width", 1, 8192, historyFrames ? 1000 : 1600);
  if (!width) return std::unexpected(width.error());
  Result<double> height = Bounded(args, "--height", 1, 8192, 1000);
  if (!height) return std::unexpected(height.error());
  Result<double> scale = Bounded(args, "--scale", 0.1, 4, 2);
  if (!scale) return std::unexpected(scale.error());
  // History frames always render at scale 2, at their own height.
  const double pixels = historyFrames ? *width * historyFrameHeight(*width) * 4
                                      : *width * *height * *scale * *scale;
  // The default 1600 by 1000 at scale 2 comes to 6.4 million pixels. A width of 8192 makes
  // 32,768,000 at the default height and is refused, although the width itself is in range.
  if (pixels > kPixelBudget) return Fail("render exceeds 32 million pixels");
  if (Result<double> fill = Bounded(args, "--fill", 0, 100, 0); !fill)
    return std::unexpected(fill.error());
  for (std::string_view option : {"--measure", "--measure-transition"}) {
    if (!has(args, option)) continue;
    if (Result<double> n = Bounded(args, option, 1, 10000, 1); !n)
      return std::unexpected(n.error());
    // Bounded has already refused an option without a value, so the optional can be dereferenced.
    // The text is read a second time as a whole number, which refuses "3.0" and "1e3" although
    // both lie in range.
    if (!kit::NumberText::readWhole(*value(args, option)))
      return Fail(std::string(option) + " needs an integer");
  }
  return Stops(args);
}

double historyFrameHeight(double width) { return std::round(width * 0.62); }

Status requireRenderingSession(bool available) {
  if (!available)
    return Fail("offscreen rendering requires Qt's offscreen platform plugin");
  return {};
}

bool offscreenPluginPresent() {
  std::vector<std::string> folders;
  if (auto extra = kit::processEnv("QT_PLUGIN_PATH")) {
    std::size_t start = 0;
    while (start <= extra->size()) {
      const std::size_t end = std::min(extra->find(':', start), extra->size());
      // Empty entries, as in "a::b", are skipped; otherwise the search would look in /platforms at
      // the root of the file system.
      if (end > start) folders.push_back(extra->substr(start, end - start));
      start = end + 1;
    }
  }
  // Qt's own plugin folder, as the build found it: reading it from Qt
  // would load Qt into every one-shot run.
  folders.push_back(BREVANE_QT_PLUGINS);
  // With an error code passed in, a folder that is missing or unreadable counts as not having the
  // plugin instead of throwing.
  std::error_code ec;
  return std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
    return std::filesystem::is_regular_file(f + "/platforms/libqoffscreen.so",
                                            ec);
  });
}

}  // namespace OffscreenInput

std::optional<Appearance> PinnedAppearance() { return g_pinned; }
void PinAppearance(Appearance appearance) { g_pinned = appearance; }

}  // namespace brevane::ui
