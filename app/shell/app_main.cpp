// Brevane-app: the app's Qt program, started by the main executable
// (Brevane) with the arguments it was given. It runs the whole dispatch:
// the one-shot modes that need Qt, else the interactive app.
#include <signal.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/bundle/missing_display.h"
#include "app/bundle/update_log.h"
#include "app/entry/entry.h"
#include "app/offscreen/offscreen_run.h"
#include "app/shell/app_shell.h"
#include "app/shell/side_windows.h"
#include "app/trace/hover_trace.h"
#include "app/trace/reload_trace.h"
#include "app/trace/ring_trace.h"
#include "app/tree/tree_memory.h"
#include "app/ui/main/update_work.h"
#include "app/ui/pig/app_icon.h"
#include "app/ui/style/fonts.h"
#include "app/update/verify_update_command.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  brevane::kit::KeepTreeMemory();
  const std::vector<std::string> args(argv, argv + argc);
  brevane::ui::OneShotModes modes = brevane::ui::BuiltModes();
  modes.verifyUpdate = [](const brevane::ui::Args& a) {
    return brevane::kit::VerifyUpdateCommand(a, stdout);
  };
  modes.updateNow = [argc, argv] { return brevane::ui::UpdateNow(argc, argv); };
  modes.iconSet = [](const std::string& dir) {
    return brevane::ui::IconSet::write(dir);
  };
  namespace reload = brevane::ui::ReloadTrace;
  modes.traceDisk = reload::disk;
  modes.historyFrames = reload::historyFrames;
  modes.historyDrag = reload::historyDrag;
  modes.historyTiming = reload::historyTiming;
  modes.history = reload::history;
  modes.firstScan = reload::firstScan;
  modes.reload = reload::run;
  // The traces draw with the views' painting, which needs the application
  // object; the dispatch has chosen Qt's offscreen platform for them.
  modes.rings = [argc, argv](const std::string& fixture) {
    int n = argc;
    QApplication app(n, argv);
    brevane::ui::LoadFonts();
    return brevane::ui::RingTrace::run(fixture);
  };
  modes.hover = [argc, argv](const std::string& fixture,
                             const brevane::ui::Args& a) {
    int n = argc;
    QApplication app(n, argv);
    brevane::ui::LoadFonts();
    return brevane::ui::HoverTrace::run(fixture, a);
  };
  modes.offscreen = [argc, argv](const brevane::ui::Args&) {
    brevane::ui::Offscreen::ShellViews shell;
    shell.settingsWindow = [](brevane::ui::SettingsView* form) {
      auto window = std::make_unique<brevane::ui::SettingsWindow>();
      window->setContent(form);
      return window;
    };
    return brevane::ui::Offscreen::runInApplication(argc, argv, shell);
  };
  if (auto status = brevane::ui::Dispatch(args, modes, stdout, stderr)) {
    return *status;
  }
  // Qt aborts when it cannot reach the display; say so as a command would.
  if (auto missing =
          brevane::kit::MissingDisplay(args, brevane::kit::processEnv)) {
    std::fprintf(stderr, "Brevane: %s\n", missing->c_str());
    return 1;
  }
  return brevane::ui::RunApp(argc, argv);
}
