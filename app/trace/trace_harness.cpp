/*
 * Runs a trace's coroutine against a real app model and engine process, outside the app's normal
 * start. RunTrace makes a Qt application if there is none, hands the body to the model and turns
 * the event loop until the body is done, then returns the status that the body left. The remaining
 * functions are for use inside such bodies: printing, sleeping on the model's clock and waiting
 * until the history is drawn.
 */
#include "app/trace/trace_harness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/history/history_text.h"
#include "app/tasks/awaiters.h"
#include "app/tasks/engine_link.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

// The application object a trace needs, when the process has none yet. Qt
// keeps argc by reference for the application's life.
std::unique_ptr<QCoreApplication> MakeApplication(bool widgets) {
  // Qt allows one application object per process; null here means that the existing one is used
  // and not owned.
  if (QCoreApplication::instance() != nullptr) return nullptr;
  static int argc = 1;
  static char name[] = "Brevane";
  static char* argv[] = {name, nullptr};
  if (!widgets) return std::make_unique<QCoreApplication>(argc, argv);
  auto app = std::make_unique<QApplication>(argc, argv);
  // Fonts can be loaded only once the application object exists.
  LoadFonts();
  ApplyAppearance(PinnedAppearance().value_or(Appearance::dark));
  return app;
}

// The body, then done: a body that returns early still ends the run.
model::Task<void> BodyThenDone(model::Task<void> body, TraceRun* run) {
  co_await body;
  run->done = true;
}

}  // namespace

int RunTrace(const std::string& root, TraceOptions options,
             const std::function<model::Task<void>(TraceRun&)>& body) {
  // Declared first so that it is destroyed last, after the model and the engine.
  const std::unique_ptr<QCoreApplication> app =
      MakeApplication(options.widgets);
  // The child starts with the first request, not here.
  auto engine = std::make_shared<model::EngineProcess>(
      model::AppModel::helperURL(),
      std::vector<std::string>{"serve", "--stdio"});
  int status = 2;
  {
    model::AppModel model(engine, root);
    // The coroutine keeps a pointer to this, so it must stay in place until `done` is set.
    TraceRun run{model};
    model.run(BodyThenDone(body(run), &run));
    while (!run.done) {
      QEventLoop loop;
      // `done` is looked at only between slices, so the end may be noticed up to one slice late.
      QTimer::singleShot(options.slice, &loop, &QEventLoop::quit);
      loop.exec();
    }
    status = run.status;
  }
  // Stopped after the block has destroyed the model, which uses the engine.
  engine->stop();
  return status;
}

void TraceLine(std::string_view trace, std::string_view text) {
  std::string line;
  // The 3 is for the colon, the space and the newline.
  line.reserve(trace.size() + text.size() + 3);
  line.append(trace).append(": ").append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed per line, so the output so far survives if the trace dies later.
  std::fflush(stdout);
}

model::Task<void> TraceSleep(model::AppModel* model,
                             std::chrono::milliseconds d) {
  co_await model::sleep(model->clock(), d);
}

bool HistoryDrawn(const model::AppModel& model) {
  return model.historyDrawn == model.history();
}

std::vector<double> BarPositions(const model::AppModel& model,
                                 const kit::HistoryBar& bar) {
  const std::optional<int> nowIndex = bar.nowIndex();
  // Without a stop marked as now, the model's clock stands in.
  const kit::Time now = nowIndex
                            ? bar.stops[static_cast<std::size_t>(*nowIndex)].at
                            : model.clock()->now();
  return kit::HistoryText::positions(bar.stops, now);
}

model::Task<void> AwaitHistoryDrawn(model::AppModel* model,
                                    std::chrono::steady_clock::time_point start,
                                    std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  // Gives up silently at the limit, so the caller has to ask HistoryDrawn how it ended. The limit
  // counts from the caller's `start`, not from this call.
  while (!HistoryDrawn(*model) &&
         std::chrono::steady_clock::now() - start < limit) {
    co_await model::sleep(model->clock(), 5ms);
  }
}

}  // namespace brevane::ui
