// The scan views' frames: one frame of the loader's ring while it spins
// (track, the 60 ticks as one path, progress, spinner), and one progress
// event carried through the model to a repainted scanning capsule.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>

#include "app/client/response.h"
#include "app/model/app_model.h"
#include "app/model/testing/headless_surroundings.h"
#include "app/ui/scan/scan_capsule.h"
#include "app/ui/scan/scan_now_button.h"
#include "app/ui/scan/scan_ring.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

void BM_LoaderRingFrame(benchmark::State& state) {
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
  kit::Time now = kit::Time(std::chrono::seconds(978'307'200));
  for (auto _ : state) {
    // Clears the previous frame, or the antialiased edges would build up; the cost counts towards
    // the frame.
    image.fill(Colour(t.bg));
    QPainter painter(&image);
    ScanRing::paintLoader(painter, QSizeF(260, 260),
                          {0.37, ScanRing::spinnerStart(now)}, t);
    // 16 ms a frame makes 100 frames a turn, so the spinner's arc is built at changing angles.
    now += std::chrono::milliseconds(16);
  }
}
BENCHMARK(BM_LoaderRingFrame)->Unit(benchmark::kMicrosecond);

void BM_ProgressEventToRepaintedCapsule(benchmark::State& state) {
  auto clock = std::make_shared<model::ManualClock>(kit::Time{});
  // Declared before the slot, which keeps a reference to the model and so has to be destroyed
  // first.
  model::AppModel model(nullptr, "/data", model::HeadlessSurroundings(clock));
  ScanNowButton slot(model, false, kit::Tokens::dark);
  // Starts the scan that the progress events then update.
  model.rescan(std::nullopt, kit::Throttle::none, true);
  QImage image(ScanNowButton::kSlotWidth, 40,
               QImage::Format_ARGB32_Premultiplied);
  kit::Response event;
  event.event = "progress";
  event.root = "/data";
  event.estimatedTotal = 400000;
  event.mode = "full";
  event.phase = "scanning";
  std::int64_t done = 0;
  for (auto _ : state) {
    // The count reaches the total of 400000 after 1600 rounds; from then on the quotient is above
    // 1 and capsuleFraction would hold it at 1.
    done += 250;
    event.dirsDone = done;
    event.currentPath = "/data/projects/" + std::to_string(done);
    // The manual clock puts 200 ms between events in the model's time, however fast the loop
    // really runs.
    clock->advance(std::chrono::milliseconds(200));
    model.progress(event);
    image.fill(Qt::transparent);
    slot.capsule().render(&image);
  }
}
BENCHMARK(BM_ProgressEventToRepaintedCapsule)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::ui
