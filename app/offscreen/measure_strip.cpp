/*
 * Builds a model from the fixture, shows the main window at the asked size and prints where its
 * named parts lie. The layout settles as the main loop runs, so the code polls measureFrames until
 * four parts are there or the time is up, activates the layout once more and reads the frames
 * afresh. The model is declared before the view built on it, so the view is destroyed first.
 */
#include "app/offscreen/measure_strip.h"

#include <QLayout>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/entry/command_line_arguments.h"
#include "app/format/number_text.h"
#include "app/offscreen/main_loop_slice.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/option_number.h"
#include "app/offscreen/state_line.h"
#include "app/ui/main/main_view.h"
#include "app/ui/style/measured.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/view_env.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::value;

bool HasAll(const MeasuredFrames& frames) {
  for (const char* name : {"topbar", "strip", "label", "total"}) {
    if (!frames.contains(name)) return false;
  }
  return true;
}

}  // namespace

Status measureStrip(const Fixture& fixture, const Args& args) {
  // 1, 2.
  std::unique_ptr<model::AppModel> m = model(fixture, args);
  const double width = optionNumber(args, "--width", "1000", 1000);
  const double height = optionNumber(args, "--height", "700", 700);
  // 3, 4: an unshown top level, shown so that it lays out.
  MainView view(*m, false, ViewEnv{.nativeMenus = false});
  PrepareUnshown(view, QSize(static_cast<int>(std::lround(width)),
                             static_cast<int>(std::lround(height))));
  view.show();
  // 5.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // A part that does not appear is no error: after 5 s, some 100 slices of 0.05 s, the line holds
  // whatever was measured.
  while (!HasAll(measureFrames(view)) &&
         std::chrono::steady_clock::now() < until) {
    runMainLoopFor(0.05);
  }
  // 6.
  runMainLoopFor(0.1);
  if (QLayout* layout = view.layout()) layout->activate();
  // 7.
  kit::Json frames = kit::Json::object();
  for (const auto& [name, r] : measureFrames(view))
    frames[name] = {r.x(), r.y(), r.width(), r.height()};
  const std::optional<kit::GrowthReport> report = m->growthReport();
  // width is the number asked for, content_width the whole one the view has: --width 1000.6 asks
  // the view for 1001. Without a growth report chips_total is 0.
  const kit::Json line = {
      {"chips_total", report ? report->culprits.size() : 0},
      {"content_width", view.width()},
      {"fitting_width", view.sizeHint().width()},
      {"frames", std::move(frames)},
      {"width", width},
  };
  std::printf("%s\n", stateLine(line).c_str());
  std::fflush(stdout);
  return {};
}

}  // namespace brevane::ui::Offscreen
