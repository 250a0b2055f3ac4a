// The Settings form from previews: made, laid out and drawn whole (under
// 100 ms); a throttle hover, which repaints the picker and its note (under
// 8 ms); the form made again after a reload and laid out (under 16 ms); and
// one switch painted (under 0.2 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "app/ui/settings/settings_test_rig.h"
#include "app/ui/settings/settings_view.h"
#include "app/ui/settings/switch.h"
#include "app/ui/settings/throttle_picker.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

QImage Draw(SettingsView& view) {
  view.resize(SettingsView::kWidth, view.formHeight());
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  view.render(&image);
  return image;
}

void BM_SettingsFormFromPreviews(benchmark::State& state) {
  testing::Rig rig(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Draw(rig.View()));
  }
}
BENCHMARK(BM_SettingsFormFromPreviews)->Unit(benchmark::kMillisecond);

void BM_ThrottleHoverRepaint(benchmark::State& state) {
  testing::Rig rig(true);
  SettingsView& view = rig.View();
  Draw(view);
  ThrottlePicker& picker = *view.throttlePicker();
  QImage image(picker.size(), QImage::Format_ARGB32_Premultiplied);
  bool low = false;
  for (auto _ : state) {
    low = !low;
    // The pointer over a segment: the picker shades it, the note below
    // describes it.
    picker.segment(low ? kit::Throttle::p10 : kit::Throttle::p75)
        .setAttribute(Qt::WA_UnderMouse);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(
        &picker.segment(low ? kit::Throttle::p10 : kit::Throttle::p75), &enter);
    picker.render(&image);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_ThrottleHoverRepaint)->Unit(benchmark::kMillisecond);

void BM_RelayoutAfterReload(benchmark::State& state) {
  testing::Rig rig(true);
  SettingsView& view = rig.View();
  Draw(view);
  for (auto _ : state) {
    view.rebuild();
    benchmark::DoNotOptimize(view.formHeight());
  }
}
BENCHMARK(BM_RelayoutAfterReload)->Unit(benchmark::kMillisecond);

void BM_SwitchPaint(benchmark::State& state) {
  QImage image(Switch::kWidth, Switch::kHeight,
               QImage::Format_ARGB32_Premultiplied);
  const QPalette palette = PaletteFor(Appearance::dark);
  bool on = false;
  for (auto _ : state) {
    on = !on;
    QPainter painter(&image);
    Switch::paint(painter, QPointF(0, 0), on, 1.0,
                  palette.color(QPalette::Highlight),
                  palette.color(QPalette::PlaceholderText));
  }
}
BENCHMARK(BM_SwitchPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::ui
