// The history timing trace: milliseconds from a request to the picture
// having caught up with it, for opening at Now, one step back, back to
// now and five quick steps back. It judges nothing: it is the benchmark
// of the history bar.
#include <fmt/format.h>

#include "app/bundle/home_folder.h"
#include "app/bundle/update_log.h"
#include "app/trace/reload_trace.h"
#include "app/trace/trace_harness.h"

namespace brevane::ui::ReloadTrace {
namespace timing_body {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr std::string_view kTrace = "trace-history-timing";

void Line(std::string_view text) { TraceLine(kTrace, text); }

std::string Since(Clock::time_point start) {
  return fmt::format(
      "{:.0f} ms",
      std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// Waits until the chart has drawn the bar set (at most a minute), lands
// any move at once and gives the time since start.
model::Task<std::string> Settle(model::AppModel* m, Clock::time_point start) {
  co_await AwaitHistoryDrawn(m, start, 60s);
  m->finishScanMove();
  co_return Since(start);
}

// "[": one tree stop back, keeping the comparison to restore at Now.
void StepBack(model::AppModel& m) {
  if (!m.history()) return;
  kit::HistoryBar bar = *m.history();
  if (bar.nowIndex() == bar.showing) m.compareBeforeScrub = bar.compare;
  bar.stepShowing(-1);
  m.setHistory(std::move(bar));
}

void BackToNow(model::AppModel& m) {
  if (!m.history()) return;
  kit::HistoryBar bar = *m.history();
  bar.backToNow(m.compareBeforeScrub.value_or(bar.compare));
  m.compareBeforeScrub.reset();
  m.setHistory(std::move(bar));
}

model::Task<void> Body(TraceRun* run, std::string root) {
  model::AppModel& m = run->model;
  const bool disk = root == "disk";
  Clock::time_point start = Clock::now();
  if (disk) {
    co_await m.loadDisk();
  } else {
    co_await m.load(root);
  }
  if (!m.history() || (!disk && m.root() != root)) {
    Line("FAIL, no history for " + root);
    co_return;
  }
  m.historyDrawn = m.history();
  Line(std::string(disk ? "disk view" : "folder view") + ", " +
       std::to_string(m.history()->stops.size()) + " points, " +
       std::to_string(m.history()->treeStops().size()) + " tree stops");
  Line("open at Now: " + Since(start));

  start = Clock::now();
  StepBack(m);
  const std::string step = co_await Settle(&m, start);
  Line("one [ step: " + step);

  start = Clock::now();
  BackToNow(m);
  const std::string back = co_await Settle(&m, start);
  Line("Back to now: " + back);

  start = Clock::now();
  for (int press = 0; press < 5; ++press) {
    StepBack(m);
    co_await TraceSleep(&m, 30ms);
  }
  const std::string quick = co_await Settle(&m, start);
  Line("five quick [ presses: " + quick + " (showing " +
       (m.history() ? std::to_string(m.history()->showing) : "no history") +
       ")");

  BackToNow(m);
  co_await Settle(&m, Clock::now());
  run->status = 0;
}

}  // namespace timing_body

int historyTiming(const std::string& root) {
  const std::string modelRoot =
      root == "disk" ? model::HomeFolder(kit::processEnv) : root;
  return RunTrace(modelRoot, {.slice = std::chrono::milliseconds(10)},
                  [&](TraceRun& r) { return timing_body::Body(&r, root); });
}

}  // namespace brevane::ui::ReloadTrace
