// The history trace: the history bar's keyboard steps pressed as a user
// would ("[" earlier, "]" later, "{" compare earlier), the state printed
// after each, a zoom into a folder of a past stop, a folder the stop lacks
// and the way back to Now.
#include "app/format/calendar.h"
#include "app/format/format.h"
#include "app/history/history_text.h"
#include "app/trace/reload_trace.h"
#include "app/trace/trace_harness.h"
#include "app/trace/trace_texts.h"

namespace brevane::ui::ReloadTrace {
namespace history_body {

using namespace std::chrono_literals;
// Drives a loaded model through a fixed run of history moves and prints what each leaves, so the
// output shows where a run went wrong and the status says whether it did. The entry point hands
// Body to RunTrace; Body loads the root, then presses the table's steps, zooms in the past and
// returns to Now. The status stays 2 until the load has given a history, then becomes 0, and later
// checks only ever raise it to 1, so one failure sticks while the trace goes on. The model's
// compareBeforeScrub carries the comparison from leaving Now to the return.
constexpr std::string_view kTrace = "trace-history";

void Line(std::string_view text) { TraceLine(kTrace, text); }

// A negative distance goes towards the past. The table has five "[" and five "]", so if a "[" is
// stopped at the early end, the last "]" finds Now already reached and prints the limit line.
struct Step {
  std::string_view key;
  int distance;
};
// "{" compares one stop earlier; the others move the shown stop.
constexpr Step kSteps[] = {{"[", -1}, {"[", -1}, {"[", -1}, {"[", -1},
                           {"[", -1}, {"]", 1},  {"{", -1}, {"]", 1},
                           {"]", 1},  {"]", 1},  {"]", 1}};

// "name=bytes" of a node of the tree; a node that is not there fails the
// trace.
std::string Sized(TraceRun* run, const std::string& id,
                  const kit::VTree& tree) {
  const kit::VNode* node = tree.node(id);
  if (node == nullptr) {
    Line("FAIL, " + TraceText::quoted(id) + " isn't in the tree");
    run->status = 1;
    return "unknown id " + id;
  }
  return node->name + "=" +
         std::to_string(TraceText::lastBytes(*node, tree.unit));
}

// Sizes are joined by single spaces; no children give an empty string. Missing children print
// their FAIL lines before the caller's own line, because this string is built first.
std::string SizedKids(TraceRun* run, const kit::VNode& node,
                      const kit::VTree& tree) {
  std::string out;
  for (const auto& kid : node.kids) {
    if (!out.empty()) out += " ";
    out += Sized(run, kid, tree);
  }
  return out;
}

// The state after a step: shown and compared stops, frames, chip, message
// and the root's children with their sizes.
void Show(TraceRun* run, std::string_view label) {
  const model::AppModel& m = run->model;
  // Nothing to print leaves the status alone; a bar still gone at the end fails in Body.
  if (!m.history() || !m.tree()) return;
  const kit::HistoryBar& bar = *m.history();
  const kit::VTree& tree = *m.tree();
  const kit::VNode* top = tree.node(tree.root);
  if (top == nullptr) {
    Line("FAIL, the root " + TraceText::quoted(tree.root) +
         " isn't in the tree");
    run->status = 1;
    return;
  }
  // An empty nowIndex equals no number, so a bar without a now stop counts as past and must pass
  // the range check before stops is indexed for the chip.
  const bool atNow = bar.nowIndex() == bar.showing;
  if (!atNow && (bar.showing < 0 ||
                 static_cast<std::size_t>(bar.showing) >= bar.stops.size())) {
    Line("FAIL, showing " + std::to_string(bar.showing) + " of " +
         std::to_string(bar.stops.size()) + " stops");
    run->status = 1;
    return;
  }
  const std::string chip =
      atNow ? "-"
            : kit::HistoryText::chip(
                  bar.stops[static_cast<std::size_t>(bar.showing)].at,
                  m.historyNow, kit::Calendar());
  Line(std::string(label) + ": showing " + std::to_string(bar.showing) +
       " compared with " + std::to_string(bar.compare) + " frames " +
       std::to_string(tree.frames()) + " chip '" + chip + "' message " +
       TraceText::orNil(m.message()));
  Line("  " + SizedKids(run, *top, tree));
}

// Presses one step of the table; false when there is no bar to press on.
model::Task<bool> Press(TraceRun* run, Step step) {
  model::AppModel& m = run->model;
  if (!m.history()) co_return false;
  kit::HistoryBar bar = *m.history();
  if (step.key == "{") {
    bar.stepCompare(step.distance);
  } else {
    // Saved only when leaving Now: a second "[" starts from a past stop and must not overwrite the
    // comparison to restore.
    if (bar.nowIndex() && bar.showing == *bar.nowIndex()) {
      m.compareBeforeScrub = bar.compare;
    }
    bar.stepShowing(step.distance);
  }
  // The changed copy is compared with the model's bar; true lets the rest of the table run.
  if (bar == *m.history()) {
    Line(std::string(step.key) + ": at a limit, nothing to do");
    co_return true;
  }
  m.storeHistory(std::move(bar));
  co_await m.showHistory(true);
  // Landing the move first makes Show print the settled state rather than one partway.
  m.finishScanMove();
  co_await TraceSleep(&m, 50ms);
  Show(run, step.key);
  if (m.message()) {
    Line("FAIL, " + std::string(step.key) + " left a message: " + *m.message());
    run->status = 1;
  }
  co_return true;
}

// Zooms into the largest folder of the shown past stop that has not been
// fetched yet; nothing when it has none.
model::Task<void> PastZoom(TraceRun* run) {
  model::AppModel& m = run->model;
  if (!m.tree()) co_return;
  // A copy, because top and target point into it and the model's tree may change during
  // refinePast.
  const kit::VTree shown = *m.tree();
  const kit::VNode* top = shown.node(shown.root);
  if (top == nullptr) co_return;
  const kit::VNode* target = nullptr;
  double largest = 0;
  for (const auto& id : top->kids) {
    const kit::VNode* kid = shown.node(id);
    if (kid == nullptr || kid->kind != kit::NodeKind::dir || kid->handle ||
        kid->rest) {
      continue;
    }
    const double size = kid->a.empty() ? 0 : kid->a.back();
    // The null test lets a folder of size 0 be chosen; on a tie the earlier one stays, so sizes 0,
    // 5, 5 pick the second.
    if (target == nullptr || size > largest) {
      target = kid;
      largest = size;
    }
  }
  if (target == nullptr) co_return;
  const std::string id = target->id;
  const std::string name = target->name;
  const std::size_t kidsBefore = target->kids.size();
  m.setFocusID(id);
  co_await m.refinePast(id);
  // Looked up afresh by id, since target still shows the folder as it was before the zoom.
  const kit::VNode* after = m.tree() ? m.tree()->node(id) : nullptr;
  if (after == nullptr) {
    Line("FAIL, past zoom: " + TraceText::quoted(id) +
         " isn't in the tree after refinePast");
    run->status = 1;
  } else {
    Line("past zoom into " + name + ": " + std::to_string(kidsBefore) +
         " children before, " + std::to_string(after->kids.size()) +
         " after; message " + TraceText::orNil(m.message()));
    Line("  " + SizedKids(run, *after, *m.tree()));
    if (m.message()) {
      Line("FAIL, the past zoom left a message: " + *m.message());
      run->status = 1;
    }
    if (after->kids.empty()) {
      Line("FAIL, the past zoom into " + name + " shows no children");
      run->status = 1;
    }
  }
  m.setFocusID(shown.root);
}

model::Task<void> Body(TraceRun* run, std::string root) {
  model::AppModel& m = run->model;
  co_await m.load(root);
  // Returning here keeps status 2, which tells a trace that could not start from a failed check
  // (1). The root is compared so that another root's history isn't judged instead.
  if (!m.history() || !m.tree() || m.root() != root) {
    Line("FAIL, no history for " + root);
    co_return;
  }
  {
    const kit::HistoryBar& bar = *m.history();
    Line(std::to_string(bar.stops.size()) + " points, tree stops " +
         TraceText::list(bar.treeStops()) + ", compared with " +
         std::to_string(bar.compare) + ", showing " +
         std::to_string(bar.showing));
  }
  // Set before the first Show, which may already record a failure.
  run->status = 0;
  Show(run, "start");
  for (const Step& step : kSteps) {
    if (!co_await Press(run, step)) break;
  }

  if (m.history()) {
    kit::HistoryBar bar = *m.history();
    m.compareBeforeScrub = bar.compare;
    bar.stepShowing(-1);
    m.storeHistory(std::move(bar));
    co_await m.showHistory(false);
    co_await PastZoom(run);

    co_await m.explainMissingThen(root + "/no-such-folder");
    Line("a folder the stop lacks: message " + TraceText::orNil(m.message()));
    // No message at all differs from the text too, and so fails.
    if (m.message() != "not there then") {
      Line(
          "FAIL, a folder the stop lacks: want the message \"not there "
          "then\"");
      run->status = 1;
    }
    // Otherwise the expected message would reappear in the "back to now" line.
    m.setMessage(std::nullopt);
  }

  if (m.history()) {
    kit::HistoryBar bar = *m.history();
    bar.backToNow(m.compareBeforeScrub.value_or(bar.compare));
    m.compareBeforeScrub.reset();
    m.setHistory(std::move(bar));
    // Reaching the limit is no failure in itself; the state is shown and checked either way.
    co_await AwaitHistoryDrawn(&m, std::chrono::steady_clock::now(), 10s);
    m.finishScanMove();
    Show(run, "back to now");
  }
  if (!m.history() || !m.history()->nowIndex() ||
      m.history()->showing != *m.history()->nowIndex()) {
    Line("FAIL, not back at Now");
    run->status = 1;
  }
  Line(run->status == 0 ? "OK" : "FAIL");
}

}  // namespace history_body

int history(const std::string& root) {
  // RunTrace returns only after the body is done, so the captured root outlives it.
  return RunTrace(root, {},
                  [&](TraceRun& r) { return history_body::Body(&r, root); });
}

}  // namespace brevane::ui::ReloadTrace
