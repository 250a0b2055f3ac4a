// The history frames: the main window rendered to PNG at five points of a
// walk through the history (now, two and four tree stops back, mid-drag
// towards the next stop, after the drag), for people to look at.
#include <cmath>
#include <filesystem>

#include "app/entry/offscreen_checks.h"
#include "app/format/number_text.h"
#include "app/trace/reload_trace.h"
#include "app/trace/trace_harness.h"
#include "app/ui/main/main_view.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/theme.h"

namespace brevane::ui::ReloadTrace {
namespace frames_body {

constexpr std::string_view kTrace = "history-frames";

void Line(std::string_view text) { TraceLine(kTrace, text); }

struct Frames {
  std::string dir;
  double width = 1000;
  double height = 620;
};

// Renders the main window of the model into DIR/history-NAME-W.png.
Status Render(model::AppModel& m, const Frames& frames, std::string_view name) {
  MainView view(m, false, ViewEnv{.nativeMenus = false});
  // A widget's size is in whole points.
  const QSize points(static_cast<int>(std::lround(frames.width)),
                     static_cast<int>(frames.height));
  const QImage image = RenderUnshown(view, points, 2, Theme::background());
  if (image.isNull()) return Fail("history frame rendering unavailable");
  const std::string file =
      "history-" + std::string(name) + "-" +
      std::to_string(static_cast<long long>(std::trunc(frames.width))) + ".png";
  if (Status written =
          WritePNG((std::filesystem::path(frames.dir) / file).string(), image);
      !written) {
    return written;
  }
  Line("wrote " + file);
  return {};
}

// Shows the bar's shown stop as the bar view would, landed at once.
model::Task<void> ShowLanded(model::AppModel* m, kit::HistoryBar bar) {
  m->storeHistory(std::move(bar));
  co_await m->showHistory(true);
  m->finishScanMove();
  m->setTransition(std::nullopt);
}

model::Task<void> Body(TraceRun* run, std::string root, Frames frames) {
  model::AppModel& m = run->model;
  co_await m.load(root);
  if (!m.history() || m.root() != root) {
    Line("FAIL, no history for " + root);
    co_return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(frames.dir, ignored);
  m.lastSize = QSizeF(frames.width - 32, frames.height - 260);
  const auto render = [&](std::string_view name) {
    Status ok = Render(m, frames, name);
    if (!ok) Line("FAIL, " + ok.error().message());
    return ok.has_value();
  };
  if (!render("now")) co_return;
  m.compareBeforeScrub = m.history()->compare;
  const std::vector<int> treeStops = m.history()->treeStops();
  if (treeStops.empty()) {
    Line("FAIL, no tree stops");
    co_return;
  }
  kit::HistoryBar oldest = *m.history();
  oldest.compare = treeStops.front();
  co_await ShowLanded(&m, std::move(oldest));

  // Each past frame steps back from the stop the one before showed.
  constexpr std::pair<std::string_view, int> kPast[] = {{"past1", 2},
                                                        {"past2", 2}};
  for (const auto& [name, steps] : kPast) {
    if (!m.history()) break;
    kit::HistoryBar back = *m.history();
    for (int i = 0; i < steps; ++i) back.stepShowing(-1);
    co_await ShowLanded(&m, std::move(back));
    if (!render(name)) co_return;
  }

  if (!m.history()) {
    run->status = 0;
    co_return;
  }
  const kit::HistoryBar bar = *m.history();
  const int shown = bar.showing;
  std::optional<int> next;
  for (const int i : bar.treeStops()) {
    if (i > shown) {
      next = i;
      break;
    }
  }
  if (!next) {
    run->status = 0;
    co_return;
  }
  const std::vector<double> positions = BarPositions(m, bar);
  const double x = (positions[static_cast<std::size_t>(shown)] +
                    positions[static_cast<std::size_t>(*next)]) /
                   2;
  m.beginDragShowing();
  co_await m.dragShowing(x, positions);
  m.setTransition(std::nullopt);
  Line("mid-drag between stops " + std::to_string(shown) + " and " +
       std::to_string(*next) + ": t " + kit::NumberText::of(m.t()));
  if (!render("mid-drag")) co_return;
  co_await m.endDragShowing();
  m.setTransition(std::nullopt);
  if (!render("after-drag")) co_return;
  run->status = 0;
}

}  // namespace frames_body

int historyFrames(const std::string& root, const std::string& dir,
                  double width) {
  const frames_body::Frames frames{dir, width,
                                   OffscreenInput::historyFrameHeight(width)};
  return RunTrace(root, {.widgets = true}, [&](TraceRun& r) {
    return frames_body::Body(&r, root, frames);
  });
}

}  // namespace brevane::ui::ReloadTrace
