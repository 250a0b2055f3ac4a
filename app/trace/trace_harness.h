// The harness every engine-backed trace runs in: an engine client running
// `serve --stdio` (the engine the app itself would run), an app model over
// it that is never started, and the trace's body as a task on the main
// thread. The event loop turns in short slices until the body is done;
// then the engine is stopped and the body's status returned. There is no
// overall limit: every wait inside a body bounds itself.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/app_model.h"
#include "app/tasks/task.h"

namespace brevane::ui {

// What the harness shares with a trace's body.
struct TraceRun {
  model::AppModel& model;
  // 2 until the body judges: 0 every check passed, 1 one failed.
  int status = 2;
  // Set by the harness once the body has returned, on every path.
  bool done = false;
};

struct TraceOptions {
  // How long the event loop runs between tests of done.
  std::chrono::milliseconds slice{50};
  // The body renders views: it needs the widgets' application.
  bool widgets = false;
};

// Runs body over a fresh model of root; the status the body left.
int RunTrace(const std::string& root, TraceOptions options,
             const std::function<model::Task<void>(TraceRun&)>& body);

// Writes "<trace>: <text>" and a newline on standard output at once, so a
// trace that hangs has shown how far it came.
void TraceLine(std::string_view trace, std::string_view text);

// A sleep on the model's clock that a body awaits; the main thread stays
// free for the engine's replies meanwhile.
model::Task<void> TraceSleep(model::AppModel* model,
                             std::chrono::milliseconds d);

// Whether the bar the chart last finished drawing is the bar set (two
// absent bars count as drawn).
bool HistoryDrawn(const model::AppModel& model);

// Where each of the bar's stops sits on it, seen from its now stop (the
// model's clock when it has none).
std::vector<double> BarPositions(const model::AppModel& model,
                                 const kit::HistoryBar& bar);

// Polls HistoryDrawn every 5 ms until it holds or limit has passed since
// start.
model::Task<void> AwaitHistoryDrawn(model::AppModel* model,
                                    std::chrono::steady_clock::time_point start,
                                    std::chrono::milliseconds limit);

}  // namespace brevane::ui
