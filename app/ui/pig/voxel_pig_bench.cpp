// The pig of blocks per frame: one pose rasterised (the goal is under
// 0.3 ms), and one whole frame of the moving pig, rasterised and painted
// at 1200 x 800 (under 4 ms); and the app icon at 1024 pixels (under
// 10 ms) and at all its hicolor sizes (under 100 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>

#include "app/chart/tokens.h"
#include "app/chart/voxel_pig.h"
#include "app/ui/pig/app_icon.h"
#include "app/ui/pig/voxel_wump_motion.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

void BM_RasterisePose(benchmark::State& state) {
  kit::VoxelPig::Pose pose = kit::VoxelPig::Pose::at(0.93);
  for (auto _ : state) {
    pose.angle = pose.angle > 160 ? 0 : pose.angle + 7;
    benchmark::DoNotOptimize(kit::VoxelPig::grid(pose));
  }
}
BENCHMARK(BM_RasterisePose)->Unit(benchmark::kMicrosecond);

// full: the disk's fullness (0.7 upright, 0.97 fallen and bursting).
void BM_WumpFrame1200x800(benchmark::State& state) {
  const double full = state.range(0) / 100.0;
  QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
  VoxelWumpMotion motion(1);
  auto at = std::chrono::steady_clock::time_point{};
  // Past the fall, so the burst's sparks fly.
  for (int i = 0; i < 120; ++i) {
    at += std::chrono::milliseconds(16);
    QPainter painter(&image);
    motion.frame(painter, image.size(), at, full, std::nullopt, 0, false);
  }
  for (auto _ : state) {
    at += std::chrono::milliseconds(16);
    image.fill(Colour(kit::Tokens::dark.bg));
    QPainter painter(&image);
    motion.frame(painter, image.size(), at, full, std::nullopt, 0, false);
  }
}
BENCHMARK(BM_WumpFrame1200x800)
    ->Arg(70)
    ->Arg(97)
    ->Unit(benchmark::kMillisecond);

void BM_AppIcon1024(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AppIcon::image(1024));
}
BENCHMARK(BM_AppIcon1024)->Unit(benchmark::kMillisecond);

void BM_AppIconHicolorSizes(benchmark::State& state) {
  for (auto _ : state) {
    for (int n : AppIcon::hicolorSizes)
      benchmark::DoNotOptimize(AppIcon::image(n));
  }
}
BENCHMARK(BM_AppIconHicolorSizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::ui
