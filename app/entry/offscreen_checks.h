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
// 2026-10-09T09:41:00Z.
kit::Time fixed();
// The "--now" value, else fixed(). The value is a full date, "T", a time
// to the whole second and "Z" or an offset "+hh:mm"/"-hh:mm". Errors:
// "--now takes an ISO 8601 time, such as 2026-10-09T09:41:00Z".
Result<kit::Time> now(const std::vector<std::string>& args);
}  // namespace OffscreenClock

namespace OffscreenInput {
// The most pixels one render may have.
inline constexpr double kPixelBudget = 32'000'000;
// The range checks of the off-screen options, the first failure's message
// as the error ("--width needs a finite number in 1.0...8192.0", "render
// exceeds 32 million pixels", "--measure needs an integer", "--stops needs
// finite positive hours, e.g. 168h,24h,1h"). Passes every list that is not
// an off-screen run.
Status validate(const std::vector<std::string>& args);
// A history frame's height for a width in points: 0.62 of it, rounded
// half away from zero.
double historyFrameHeight(double width);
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
