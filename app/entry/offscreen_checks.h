// What an off-screen run (a snapshot, a measurement, a trace, the icon set)
// checks before it draws anything: the appearance it is pinned to, the
// clock it is anchored to and whether Qt can draw without a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/records/rfc3339.h"
#include "errors/error.h"

namespace brevane::ui {

enum class Appearance { dark, light };

namespace OffscreenAppearance {
// True for a run that draws off-screen.
bool isOffscreenRun(const std::vector<std::string>& args);
// None for a run that is not off-screen; otherwise dark, or the value after
// "--appearance". Errors: "--appearance takes dark or light".
Result<std::optional<Appearance>> pinned(const std::vector<std::string>& args);
}  // namespace OffscreenAppearance

namespace OffscreenClock {
// The "--now" value, else 2026-10-09T09:41:00Z. Errors: "--now takes an ISO
// 8601 time, such as 2026-10-09T09:41:00Z".
Result<kit::Time> now(const std::vector<std::string>& args);
}  // namespace OffscreenClock

namespace OffscreenInput {
// The range checks of the off-screen options; the renders that read them
// are not in this build yet, so every list passes.
Status validate(const std::vector<std::string>& args);
// Errors: "offscreen rendering requires Qt's offscreen platform plugin".
Status requireRenderingSession(bool available);
// Whether Qt's offscreen platform plugin is among the folders Qt loads
// platform plugins from (QT_PLUGIN_PATH, then Qt's own plugin folder).
bool offscreenPluginPresent();
}  // namespace OffscreenInput

// The appearance this process was pinned to by an off-screen run, if any.
std::optional<Appearance> PinnedAppearance();
void PinAppearance(Appearance appearance);

}  // namespace brevane::ui
