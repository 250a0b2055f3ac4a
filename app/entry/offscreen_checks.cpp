#include "app/entry/offscreen_checks.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/bundle/update_log.h"

namespace brevane::ui {
namespace {

std::optional<Appearance> g_pinned;

// The value after the first occurrence of option, if any.
const std::string* ValueAfter(const std::vector<std::string>& args,
                              std::string_view option) {
  const auto at = std::find(args.begin(), args.end(), option);
  if (at == args.end() || at + 1 == args.end()) return nullptr;
  return &*(at + 1);
}

}  // namespace

namespace OffscreenAppearance {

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
  if (std::find(args.begin(), args.end(), "--appearance") == args.end())
    return Appearance::dark;
  const std::string* value = ValueAfter(args, "--appearance");
  if (value != nullptr && *value == "dark") return Appearance::dark;
  if (value != nullptr && *value == "light") return Appearance::light;
  return Fail("--appearance takes dark or light");
}

}  // namespace OffscreenAppearance

namespace OffscreenClock {

Result<kit::Time> now(const std::vector<std::string>& args) {
  static constexpr std::string_view kDefault = "2026-10-09T09:41:00Z";
  const bool given = std::find(args.begin(), args.end(), "--now") != args.end();
  const std::string* value = ValueAfter(args, "--now");
  if (given && value == nullptr)
    return Fail("--now takes an ISO 8601 time, such as 2026-10-09T09:41:00Z");
  Result<kit::Time> t = kit::ParseRFC3339(given ? *value : kDefault);
  if (!t)
    return Fail("--now takes an ISO 8601 time, such as 2026-10-09T09:41:00Z");
  return *t;
}

}  // namespace OffscreenClock

namespace OffscreenInput {

Status validate(const std::vector<std::string>&) { return {}; }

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
      if (end > start) folders.push_back(extra->substr(start, end - start));
      start = end + 1;
    }
  }
  // Qt's own plugin folder, as the build found it: reading it from Qt
  // would load Qt into every one-shot run.
  folders.push_back(BREVANE_QT_PLUGINS);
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
