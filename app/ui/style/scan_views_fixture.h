// For the tests of the scan views: scan states as a real scan passes
// through them, widgets rendered off screen at their own size, and an app
// model over the engine built in this tree in a store of the test's own,
// whose requests are recorded on their way to the engine.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QLayout>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/client/engine_test_env.h"
#include "app/entry/test_support.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"
#include "app/tasks/clock.h"
#include "app/tasks/engine_link.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui::testing {

// A scan of root with done folders listed (sampled into its estimate, as
// a progress event would), an expected total when known.
inline model::ScanState ScanOf(std::string root, double done,
                               std::optional<double> total,
                               std::optional<std::string> mode = "full",
                               std::optional<std::string> phase = "scanning",
                               std::optional<std::string> path = std::nullopt) {
  model::ScanState scan;
  scan.root = std::move(root);
  scan.eta = kit::ScanETA(std::nullopt, total);
  scan.eta.sample(0, done, std::nullopt);
  scan.done = done;
  scan.mode = std::move(mode);
  scan.phase = std::move(phase);
  scan.currentPath = std::move(path);
  return scan;
}

// The widget at its own size, painted off screen.
inline QImage Render(QWidget& widget, std::optional<QSize> size = {}) {
  widget.ensurePolished();
  if (widget.layout()) widget.layout()->activate();
  widget.resize(size.value_or(widget.sizeHint()));
  if (widget.layout()) widget.layout()->activate();
  return widget.grab().toImage();
}

// Renders under the light and then the dark application palette: the
// scan views draw from their own tokens, so both must be the same.
template <class Make>
QImage RenderBothAppearances(Make make, std::optional<QSize> size = {}) {
  QApplication::setPalette(PaletteFor(Appearance::light));
  std::unique_ptr<QWidget> light = make();
  const QImage lightImage = Render(*light, size);
  QApplication::setPalette(PaletteFor(Appearance::dark));
  std::unique_ptr<QWidget> dark = make();
  const QImage darkImage = Render(*dark, size);
  EXPECT_EQ(PNGBytes(lightImage), PNGBytes(darkImage))
      << "the application palette changed the view";
  return darkImage;
}

// The engine link of the app with every request written down first.
class RecordingLink : public model::EngineLink {
 public:
  struct Request {
    std::string op;
    kit::Json args;
  };
  explicit RecordingLink(std::shared_ptr<model::EngineLink> inner)
      : inner_(std::move(inner)) {}

  void request(std::string_view op, kit::Json args,
               kit::Engine::Done done) override {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({std::string(op), args});
    }
    inner_->request(op, std::move(args), std::move(done));
  }
  kit::EventStream& events() override { return inner_->events(); }
  void stop() override { inner_->stop(); }

  // The requests of this operation so far, in order.
  std::vector<kit::Json> sent(std::string_view op) const {
    std::lock_guard lock(mutex_);
    std::vector<kit::Json> out;
    for (const Request& r : requests_)
      if (r.op == op) out.push_back(r.args);
    return out;
  }

 private:
  std::shared_ptr<model::EngineLink> inner_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

// A folder of `folders` folders holding `files` empty files each: the
// folder count is what a scan's progress counts.
inline void MakeWideTree(const std::filesystem::path& root, int folders,
                         int files) {
  std::filesystem::create_directories(root);
  for (int d = 0; d < folders; ++d) {
    const std::filesystem::path dir =
        root / ("d" + std::to_string(d / 100)) / ("e" + std::to_string(d));
    std::filesystem::create_directories(dir);
    for (int f = 0; f < files; ++f) std::ofstream(dir / std::to_string(f));
  }
}

// A store, a home folder and a tree in a temporary folder, and the app
// model over the real engine there (HOME and BREVANE_HOME are the
// engine's; the views take $HOME for "~").
class EngineScanFixture {
 public:
  EngineScanFixture() {
    char dir[] = "/tmp/brevane-scan-views-XXXXXX";
    EXPECT_NE(::mkdtemp(dir), nullptr);
    base = dir;
    home = base / "home";
    std::filesystem::create_directories(base / "store");
    std::filesystem::create_directories(home);
  }
  ~EngineScanFixture() {
    model.reset();
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }

  // The model of root over the engine; start() is left to the test.
  model::AppModel& Model(const std::filesystem::path& root) {
    model::testing::App();
    model::AppModel::Surroundings s;
    s.clock = std::make_shared<model::SystemClock>();
    s.env = [](const char*) { return std::optional<std::string>(); };
    s.defaults =
        std::make_shared<kit::UserDefaults>((base / "defaults.json").string());
    s.arguments = {"Brevane", "--root", root.string()};
    s.release = false;
    const kit::Engine::Environment env = kit::engine_env::EnvWith(
        {{"BREVANE_HOME", (base / "store").string()}, {"HOME", home.string()}});
    link =
        std::make_shared<RecordingLink>(std::make_shared<model::EngineProcess>(
            BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env));
    model = std::make_unique<model::AppModel>(link, root.string(), s);
    return *model;
  }

  // Runs the task to its end on the event loop; false when it hung.
  bool RunToEnd(model::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    model->run(Flagged(std::move(task), done));
    return WaitFor([&] { return *done; });
  }
  // Spins the event loop until done holds; false when the guard ran out.
  static bool WaitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 120'000);
  }

  std::filesystem::path base;
  std::filesystem::path home;
  std::shared_ptr<RecordingLink> link;
  std::unique_ptr<model::AppModel> model;

 private:
  static model::Task<void> Flagged(model::Task<void> task,
                                   std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
  }
};

}  // namespace brevane::ui::testing
