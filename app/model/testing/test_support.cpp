/*
 * Runs tasks on a real Qt event loop for tests and builds engine replies by hand. RunToEnd spawns
 * a task and gives its completion test to SpinUntil, which makes sure the shared application from
 * App exists before it processes events. ReplyOf passes its JSON through the real response
 * decoder, so a test reply takes the same form as one decoded from text.
 */
#include "app/model/testing/test_support.h"

#include <QElapsedTimer>
#include <QTimer>

namespace brevane::model::testing {

QCoreApplication& App() {
  // QCoreApplication refers to argc and argv for its whole life, so they and the name must outlive
  // this call; the object is never deleted.
  static int argc = 1;
  static char name[] = "model_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

AppModel::Surroundings Quiet(std::shared_ptr<Clock> clock, kit::EnvLookup env) {
  AppModel::Surroundings s;
  s.clock = std::move(clock);
  s.env = env ? std::move(env)
              : [](const char*) { return std::optional<std::string>(); };
  s.defaults = std::make_shared<kit::UserDefaults>("/dev/null/defaults");
  s.arguments = {"Brevane"};
  s.release = true;
  return s;
}

bool SpinUntil(const std::function<bool()>& done, std::chrono::seconds guard) {
  App();
  QElapsedTimer timer;
  timer.start();
  // Wakes the wait below now and then, so the guard is looked at.
  QTimer wake;
  wake.start(50);
  while (!done()) {
    if (timer.elapsed() > std::chrono::milliseconds(guard).count()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool RunToEnd(TaskScope& scope, Task<void> task) {
  App();
  TaskHandle handle = scope.spawn(std::move(task));
  return SpinUntil([&handle] { return handle.done(); });
}

}  // namespace brevane::model::testing

#include "app/client/engine.h"
#include "app/tasks/scripted_engine.h"

namespace brevane::model::testing {

kit::Engine::Reply ReplyOf(const kit::Json& line) {
  kit::Json full = line;
  // A line that sets ok itself, even to false, keeps its value.
  if (!full.contains("ok")) full["ok"] = true;
  const std::string text = full.dump();
  Result<kit::Response> decoded = kit::DecodeResponse(text);
  if (!decoded) return std::unexpected(kit::EngineError::badResponse());
  decoded->raw = text;
  return *decoded;
}

kit::Engine::Reply Refused(std::string text) {
  return std::unexpected(kit::EngineError::server(std::move(text)));
}

}  // namespace brevane::model::testing
