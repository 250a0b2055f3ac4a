// The off-screen modes' entry: a run reads and checks its fixture (a file,
// or a live engine's replies for --root), builds its model and renders one
// view of the catalogue, or the Settings window, into a PNG. Errors are
// the run's to report ("brevane: " and the message, exit status 1).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/entry/command_line_arguments.h"
#include "app/entry/offscreen_checks.h"
#include "app/model/app_model.h"
#include "app/offscreen/fixture.h"
#include "errors/error.h"

namespace brevane::ui {
class SettingsView;
}

namespace brevane::ui::Offscreen {

using Args = std::vector<std::string>;
using kit::CommandLineArguments::value;

// What the shell above makes for a run: its Settings window around a
// form, which the window then owns.
struct ShellViews {
  std::function<std::unique_ptr<QWidget>(SettingsView*)> settingsWindow;
};

// The pinned appearance (dark when none is pinned).
Appearance scheme();

// The whole run, under an application made by the caller.
Status run(const Args& args, const ShellViews& shell);

// Makes the application (its scale variables cleared, the fonts loaded,
// the pinned appearance applied) and runs.
Status runInApplication(int argc, char** argv, const ShellViews& shell);

// The fixture of a live engine: its status and the root's tree, 4 rings
// deep, grown against a day before. Errors: the engine's, or "bad response
// from engine" for a tree reply without a node.
Result<Fixture> live(const std::string& root);

// The view --view names, built over model. Errors: the usage message for
// a name outside the catalogue, a missing --explain or --series, and the
// errors of reading those files.
Result<std::unique_ptr<QWidget>> content(model::AppModel& model,
                                         const Args& args);

// Renders content at width × height points (or, for the forecast and
// settings views without --width, at their ideal size) at --scale into
// the PNG at out.
Status snapshot(const Fixture& fixture, const Args& args,
                const std::string& out, double width, double height);

// The Settings window's content at scale 2, at its own size. Errors:
// "invalid settings render size" beyond 8,192 points either way.
Status settingsWindow(const Fixture& fixture, const Args& args,
                      const std::string& out, const ShellViews& shell);

}  // namespace brevane::ui::Offscreen
