// The tray's pictures: every size of the pig with its dot, and the pig's
// shape and drawing at the tray's smallest size.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "app/chart/pig.h"
#include "app/ui/pig/pig_paint.h"
#include "app/ui/pig/tray_icon_image.h"

namespace brevane::ui {
namespace {

void BM_TrayIconEverySize(benchmark::State& state) {
  const TrayColours colours = TrayColoursFor(Appearance::dark);
  for (auto _ : state) {
    QIcon icon = TrayIcon(0.55, Badge::critical, colours);
    benchmark::DoNotOptimize(icon);
  }
}
BENCHMARK(BM_TrayIconEverySize)->Unit(benchmark::kMicrosecond);

void BM_PigShapeAndDraw16(benchmark::State& state) {
  QImage image(21, 16, QImage::Format_ARGB32_Premultiplied);
  double f = 0.1;
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(21 / kit::Pig::kBoxWidth, 16 / kit::Pig::kBoxHeight);
    DrawPig(p, kit::Pig::shape(f), Qt::black);
    f = f > 0.9 ? 0.1 : f + 0.01;
  }
}
BENCHMARK(BM_PigShapeAndDraw16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::ui
