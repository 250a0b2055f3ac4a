// The one main of the views' benchmark programs: off screen unless the
// caller chose a platform, with the pinned fonts every render measures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "app/ui/style/fonts.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  QApplication app(argc, argv);
  brevane::ui::LoadFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
