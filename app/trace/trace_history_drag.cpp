// The history drag trace: three times the bar's thumb is pressed 30 % of
// the way from one saved scan to the next and let go before the model has
// the two past trees it would animate between; each time the model must
// end clean, on the stop nearest the release.
#include <cmath>

#include "app/format/number_text.h"
#include "app/tasks/awaiters.h"
#include "app/trace/reload_trace.h"
#include "app/trace/trace_harness.h"

namespace brevane::ui::ReloadTrace {
namespace drag_body {

using namespace std::chrono_literals;
constexpr std::string_view kTrace = "trace-history-drag";
constexpr auto kDrawnLimit = 10s;

void Line(std::string_view text) { TraceLine(kTrace, text); }

std::string OrNone(const std::optional<int>& n) {
  return n ? std::to_string(*n) : "none";
}

// Back to the now stop, when the bar is elsewhere, with the comparison the
// user had before.
model::Task<void> BackToNow(model::AppModel* m) {
  const std::optional<kit::HistoryBar>& bar = m->history();
  if (bar && bar->nowIndex() && bar->showing == *bar->nowIndex()) co_return;
  if (bar) {
    kit::HistoryBar back = *bar;
    back.backToNow(m->compareBeforeScrub.value_or(back.compare));
    m->compareBeforeScrub.reset();
    m->setHistory(std::move(back));
  }
  co_await AwaitHistoryDrawn(m, std::chrono::steady_clock::now(), kDrawnLimit);
  m->finishScanMove();
}

model::Task<void> Drag(model::AppModel* m, double to,
                       std::vector<double> positions) {
  co_await m->dragShowing(to, std::move(positions));
}

// The press of one run; false when the presses cannot go on.
model::Task<bool> Press(TraceRun* run, int number,
                        std::vector<double> positions) {
  model::AppModel& m = run->model;
  co_await BackToNow(&m);
  if (!m.history()) co_return false;
  const kit::HistoryBar bar = *m.history();
  const int compared = bar.compare;
  std::vector<int> later;
  for (const int i : bar.treeStops()) {
    if (i > compared) later.push_back(i);
  }
  if (later.size() < 2) {
    Line("FAIL, too few stops");
    run->status = 1;
    co_return false;
  }
  const std::size_t k =
      static_cast<std::size_t>(number - 1) % (later.size() - 1);
  const int from = later[k];
  const int to = later[k + 1];
  // The stops may have changed since the positions were taken.
  for (const int stop : {from, to}) {
    if (static_cast<std::size_t>(stop) >= positions.size()) {
      Line("FAIL, stop " + std::to_string(stop) + " has no position");
      run->status = 1;
      co_return true;
    }
  }
  const double fromAt = positions[static_cast<std::size_t>(from)];
  const double toAt = positions[static_cast<std::size_t>(to)];
  const double pos = fromAt + 0.3 * (toAt - fromAt);
  const std::optional<int> nearest = bar.nearest(pos, positions, true);

  m.historyTreeCache.clear();
  m.compareBeforeScrub.reset();
  m.beginDragShowing();
  m.lastDrag = model::AppModel::DragPoint{pos, positions};
  const model::TaskHandle drag = m.run(Drag(&m, pos, positions));
  // The release comes as soon as the drag has asked for a tree (or has
  // ended without one).
  while (m.historyTreeFetches == 0 && !m.dragPair && !drag.done()) {
    co_await model::yieldToLoop();
  }
  const bool releasedEarly = !m.dragPair;
  co_await m.endDragShowing();
  while (!drag.done()) co_await TraceSleep(&m, 5ms);
  co_await AwaitHistoryDrawn(&m, std::chrono::steady_clock::now(), kDrawnLimit);
  co_await TraceSleep(&m, 300ms);

  const double last = static_cast<double>(m.stops().size()) - 1;
  const bool kept = m.compareBeforeScrub == compared;
  const std::optional<int> showing =
      m.history() ? std::optional<int>(m.history()->showing) : std::nullopt;
  const bool ok = !m.scanMove() && !m.dragPair && !m.showingDrag &&
                  m.t() == last && HistoryDrawn(m) && kept &&
                  showing == nearest;
  std::string pair = "none";
  if (m.dragPair) {
    pair = "(a: " + std::to_string(m.dragPair->first) +
           ", b: " + std::to_string(m.dragPair->second) + ")";
  }
  Line("run " + std::to_string(number) + ", pressed 30 % from " +
       std::to_string(from) + " to " + std::to_string(to) + ", released " +
       (releasedEarly ? "before the trees came"
                      : "AFTER the trees came (not the case under test)") +
       ": showing " + (showing ? std::to_string(*showing) : "no history") +
       " (nearest " + OrNone(nearest) +
       "), compared-with kept for Back to now " +
       std::to_string(kept ? compared : -1) + ", t " +
       kit::NumberText::of(m.t()) + " of " +
       std::to_string(static_cast<long long>(last)) + ", move " +
       (m.scanMove() ? "STUCK" : "none") + ", pair " + pair + " " +
       (ok ? "OK" : "FAIL"));
  if (!ok || !releasedEarly) run->status = 1;
  co_return true;
}

model::Task<void> Body(TraceRun* run, std::string root) {
  model::AppModel& m = run->model;
  co_await m.load(root);
  if (!m.history() || m.root() != root) {
    Line("FAIL, no history for " + root);
    co_return;
  }
  const kit::HistoryBar& bar = *m.history();
  const std::vector<double> positions = BarPositions(m, bar);
  run->status = 0;
  for (int number = 1; number <= 3; ++number) {
    if (!co_await Press(run, number, positions)) break;
  }
  Line(run->status == 0 ? "OK" : "FAIL");
}

}  // namespace drag_body

int historyDrag(const std::string& root) {
  return RunTrace(root, {.slice = std::chrono::milliseconds(10)},
                  [&](TraceRun& r) { return drag_body::Body(&r, root); });
}

}  // namespace brevane::ui::ReloadTrace
