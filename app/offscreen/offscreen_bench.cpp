// The off-screen modes' costs: a snapshot of the default fixture (the
// model, the main window and its render at 1600 × 1000 points, scale 2,
// into PNG bytes), and reading and checking a fixture of 100,000 nodes.
// The whole process is timed from outside:
//   hyperfine 'build/Brevane.app/Contents/MacOS/Brevane --snapshot /tmp/o.png'
#include <benchmark/benchmark.h>

#include <string>

#include "app/offscreen/fixture.h"
#include "app/offscreen/fixture_validate.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/offscreen_run.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/theme.h"

namespace brevane::ui {
namespace {

void BM_SnapshotRender(benchmark::State& state) {
  const Result<Fixture> fixture = Fixture::read(BREVANE_DEFAULT_FIXTURE);
  if (!fixture) {
    state.SkipWithError(fixture.error().message().c_str());
    return;
  }
  const Offscreen::Args args = {"Brevane", "--snapshot", "o.png"};
  for (auto _ : state) {
    auto model = Offscreen::model(*fixture, args);
    auto view = Offscreen::content(*model, args);
    const QImage image =
        RenderUnshown(**view, QSize(1600, 1000), 2, Theme::background());
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_SnapshotRender)->Unit(benchmark::kMillisecond);

// The PNG of such a render: 3200 × 2000 pixels.
void BM_SnapshotPNG(benchmark::State& state) {
  const Result<Fixture> fixture = Fixture::read(BREVANE_DEFAULT_FIXTURE);
  if (!fixture) {
    state.SkipWithError(fixture.error().message().c_str());
    return;
  }
  const Offscreen::Args args = {"Brevane", "--snapshot", "o.png"};
  auto model = Offscreen::model(*fixture, args);
  auto view = Offscreen::content(*model, args);
  const QImage image =
      RenderUnshown(**view, QSize(1600, 1000), 2, Theme::background());
  for (auto _ : state) benchmark::DoNotOptimize(PNGBytes(image));
}
BENCHMARK(BM_SnapshotPNG)->Unit(benchmark::kMillisecond);

// Nine folders of 11,110 files each below the top node: 100,000 nodes.
std::string WideFixture() {
  std::string text =
      R"({"root": "/r", "avail": 1, "capacity": 2, "node": {"name": "r", )"
      R"("kind": "dir", "alloc": 100000, "h": "1:0", "children": [)";
  for (int d = 0; d < 9; ++d) {
    if (d > 0) text += ",";
    text += R"({"name": "d)" + std::to_string(d) +
            R"(", "kind": "dir", "alloc": 11110, "h": "1:)" +
            std::to_string(d + 1) + R"(", "children": [)";
    for (int f = 0; f < 11'110; ++f) {
      if (f > 0) text += ",";
      text += R"({"name": "f)" + std::to_string(f) +
              R"(", "kind": "file", "alloc": 1})";
    }
    text += "]}";
  }
  return text + "]}}";
}

void BM_ReadAndValidate100kNodes(benchmark::State& state) {
  const std::string text = WideFixture();
  for (auto _ : state) {
    Result<Fixture> fixture = Fixture::decode(text);
    if (!fixture || !Offscreen::validate(*fixture)) {
      state.SkipWithError("the fixture does not pass");
      return;
    }
    benchmark::DoNotOptimize(fixture);
  }
}
BENCHMARK(BM_ReadAndValidate100kNodes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::ui
