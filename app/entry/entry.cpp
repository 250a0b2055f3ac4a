/*
 * Decides from the arguments what a run of the app does, giving an exit code, or nothing when no
 * one-shot option is present. Dispatch goes through fixed steps: help, the two command line
 * checks, the pinning of an off-screen run, then the modes, where the first match ends the run.
 * Most modes are functions the caller hands in, and an empty one ends with code 1. QuickDispatch
 * settles help, usage errors and a plain identity request without any of those functions and
 * leaves the rest to the caller.
 */
#include "app/entry/entry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "app/bundle/build_identity.h"
#include "app/bundle/update_log.h"
#include "app/entry/command_line_arguments.h"
#include "app/entry/offscreen_checks.h"
#include "app/entry/usage_text.h"

namespace brevane::ui {
namespace {

// Passes the length because a string_view need not end in a zero byte, and flushes so the text
// does not wait in the stream's buffer.
void Write(std::FILE* to, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

bool Has(const Args& args, std::string_view option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

// The count values after the option's first occurrence, when all are there.
std::optional<Args> Values(const Args& args, std::string_view option,
                           std::size_t count = 1) {
  const auto at = std::find(args.begin(), args.end(), option);
  // Testing for end() first matters: without it the subtraction would give -1, which becomes a
  // huge unsigned number and passes as enough values.
  if (at == args.end() || static_cast<std::size_t>(args.end() - at - 1) < count)
    return std::nullopt;
  return Args(at + 1, at + 1 + static_cast<std::ptrdiff_t>(count));
}

// An empty HOME counts as unset, so the user database is asked next, and "/" is the last resort.
// The result is therefore never empty by way of HOME.
std::string HomeFolder() {
  if (auto home = kit::processEnv("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
    return pw->pw_dir;
  return "/";
}

// The whole text must be a finite number: "1200" gives 1200, while "1200px", "inf" and a missing
// value give 1000.
double WidthOf(const Args& args) {
  const auto v = Values(args, "--width");
  if (!v) return 1000;
  const std::string& text = v->front();
  char* end = nullptr;
  const double w = std::strtod(text.c_str(), &end);
  // The empty text needs its own test, since strtod stops at its start, which is also its end, and
  // the 0 it returns would pass as a width.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(w))
    return 1000;
  return w;
}

// Splits the path at slashes and drops empty parts, so "/a//b/" gives "a" and "b".
std::vector<std::string> FocusOf(const Args& args) {
  std::vector<std::string> parts;
  const auto v = Values(args, "--focus");
  if (!v) return parts;
  const std::string& path = v->front();
  std::size_t start = 0;
  while (start <= path.size()) {
    // When no slash is left, find returns npos and min turns it into the path's length. For "a/b"
    // the second part ends at 3, start becomes 4, and the loop stops.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Returns 1 rather than the 2 of a usage error, because the command line itself was valid.
int NotBuilt(std::string_view option, std::FILE* err) {
  Write(err, "brevane: " + std::string(option) + " is not in this build yet\n");
  return 1;
}

// Step 5: an off-screen run checks its inputs and pins its appearance,
// platform and time zone. Returns the error to report, if any.
Status PinOffscreenRun(const Args& args) {
  Result<std::optional<Appearance>> pinned = OffscreenAppearance::pinned(args);
  if (!pinned) return std::unexpected(pinned.error());
  // No pinned appearance means this is no off-screen run, so the environment stays as it was.
  if (!*pinned) return {};
  if (Status ok = OffscreenInput::validate(args); !ok) return ok;
  // Only whether the time can be read matters here; the value itself is dropped.
  if (Result<kit::Time> now = OffscreenClock::now(args); !now)
    return std::unexpected(now.error());
  if (Status ok = OffscreenInput::requireRenderingSession(
          OffscreenInput::offscreenPluginPresent());
      !ok) {
    return ok;
  }
  // Changes to the process start only after every check has passed. Qt reads QT_QPA_PLATFORM when
  // its application object is created, so this must come before that, and tzset makes the C
  // library take up the new TZ.
  PinAppearance(**pinned);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return {};
}

}  // namespace

// Help and usage errors end before any mode is touched. Codes are 0 for success, 2 for a refused
// command line and 1 for a mode that is not built or that reports an error Status; the other modes
// choose their own code.
std::optional<int> Dispatch(const Args& args, const OneShotModes& modes,
                            std::FILE* out, std::FILE* err) {
  if (Has(args, "--help") || Has(args, "-h")) {
    Write(out, std::string(kUsageText) + "\n");
    return 0;
  }
  // Runs before the check for values, so "--snapshot --nope" is reported as an unknown option and
  // not as a missing argument.
  if (auto bad = kit::CommandLineArguments::unknown(args)) {
    Write(err, "Brevane: unknown option " + *bad + "\n" +
                   std::string(UsageFirstLine()) +
                   "\n(Brevane --help lists every option)\n");
    return 2;
  }
  if (auto message = kit::CommandLineArguments::missing(args)) {
    Write(out, *message + "\n");
    return 2;
  }
  // Comes before every mode, so even --privacy-identity ends with 2 when the off-screen checks
  // fail.
  if (Status ok = PinOffscreenRun(args); !ok) {
    Write(err, "Brevane: " + ok.error().message() + "\n");
    return 2;
  }

  if (Has(args, "--verify-update")) {
    return modes.verifyUpdate ? modes.verifyUpdate(args)
                              : NotBuilt("--verify-update", err);
  }
  if (Has(args, "--update-now")) {
    return modes.updateNow ? modes.updateNow() : NotBuilt("--update-now", err);
  }
  if (Has(args, "--privacy-identity")) {
    Write(out, kit::BuildIdentity::current() + "\n");
    return 0;
  }
  // The check for missing values has already refused an --iconset with nothing usable after it, so
  // an absent value here means an absent option.
  if (auto dir = Values(args, "--iconset")) {
    if (!modes.iconSet) return NotBuilt("--iconset", err);
    if (Status ok = modes.iconSet(dir->front()); !ok) {
      Write(err, "brevane: " + ok.error().message() + "\n");
      return 1;
    }
    return 0;
  }
  if (Has(args, "--trace-disk")) {
    const auto root = Values(args, "--root");
    return modes.traceDisk
               ? modes.traceDisk(root ? root->front() : HomeFolder())
               : NotBuilt("--trace-disk", err);
  }
  if (auto v = Values(args, "--history-frames", 2)) {
    return modes.historyFrames
               ? modes.historyFrames((*v)[0], (*v)[1], WidthOf(args))
               : NotBuilt("--history-frames", err);
  }
  using RootMode = std::function<int(const std::string&)>;
  // Holds pointers so the functions are not copied. Names are compared whole, so "--trace-history"
  // does not catch "--trace-history-drag"; the order matters only when several are given.
  const std::pair<std::string_view, const RootMode*> rootModes[] = {
      {"--trace-history-drag", &modes.historyDrag},
      {"--trace-history-timing", &modes.historyTiming},
      {"--trace-history", &modes.history},
      {"--trace-first-scan", &modes.firstScan},
      {"--trace-rings", &modes.rings},
  };
  for (const auto& [option, mode] : rootModes) {
    if (auto v = Values(args, option)) {
      return *mode ? (*mode)(v->front()) : NotBuilt(option, err);
    }
  }
  if (auto v = Values(args, "--trace-hover")) {
    return modes.hover ? modes.hover(v->front(), args)
                       : NotBuilt("--trace-hover", err);
  }
  if (auto v = Values(args, "--trace-reload")) {
    return modes.reload ? modes.reload(v->front(), FocusOf(args))
                        : NotBuilt("--trace-reload", err);
  }
  // All of these lead to the same function, which gets the full arguments and sorts them out
  // itself. The order only decides which name the not-built message shows.
  for (std::string_view option :
       {"--snapshot", "--measure", "--transition-frames",
        "--measure-transition", "--measure-strip", "--interact",
        "--qa-script"}) {
    if (!Has(args, option)) continue;
    if (!modes.offscreen) return NotBuilt(option, err);
    if (Status ok = modes.offscreen(args); !ok) {
      Write(err, "brevane: " + ok.error().message() + "\n");
      return 1;
    }
    return 0;
  }
  return std::nullopt;
}

OneShotModes BuiltModes() { return {}; }

std::optional<int> QuickDispatch(const Args& args, std::FILE* out,
                                 std::FILE* err) {
  // Dispatch serves --verify-update and --update-now ahead of the identity. With either present
  // the run belongs to a mode function, and the empty modes used here would wrongly answer that it
  // is not built.
  const bool identityFirst = Has(args, "--privacy-identity") &&
                             !Has(args, "--verify-update") &&
                             !Has(args, "--update-now");
  // Each of these makes Dispatch return before it looks at a mode.
  const bool usage = Has(args, "--help") || Has(args, "-h") ||
                     kit::CommandLineArguments::unknown(args) ||
                     kit::CommandLineArguments::missing(args);
  if (!usage && !identityFirst) return std::nullopt;
  // With no mode given, the full dispatch would end at these steps: the
  // off-screen checks of step 5 cannot be reached without a mode's option
  // except through --privacy-identity, which comes after them.
  if (!usage && OffscreenAppearance::isOffscreenRun(args)) return std::nullopt;
  // Always yields a code here, since both ways in end at a return of their own before the modes
  // run out.
  return Dispatch(args, OneShotModes{}, out, err);
}

}  // namespace brevane::ui
