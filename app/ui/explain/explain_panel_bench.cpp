// The explain panel as the sheet opens: built from a sheet of five sharing
// places, laid out and painted whole (the picture with its five rows and
// ribbons, the pig, chips, caption); and the share picture alone, as a
// preview turn repaints it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QUuid>
#include <cstdlib>

#include "app/ui/explain/explain_panel.h"
#include "app/ui/explain/share_picture.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

model::ExplainSheet FivePlaces() {
  model::ExplainSheet sheet;
  sheet.id = QUuid::createUuid();
  sheet.title = "node_modules";
  sheet.path = "/home/u/src/app/node_modules";
  sheet.verdict =
      "Deleting frees about 1.2 GB; 2.3 GB stays, shared with five other "
      "folders through hard links. Not a repository root, not checked.";
  kit::ExplainFacts facts;
  facts.naive = 3'500'000'000;
  facts.exclusive = 1'200'000'000;
  facts.processes = 0;
  for (int i = 0; i < 5; ++i) {
    const std::string path = "/home/u/src/copy" + std::to_string(i);
    facts.sharedWith.push_back({.path = path, .bytes = 460'000'000});
    sheet.totals[path] = 4'000'000'000 - 300'000'000 * i;
  }
  sheet.facts = facts;
  return sheet;
}

void BM_ExplainPanelFiveRows(benchmark::State& state) {
  const model::ExplainSheet sheet = FivePlaces();
  QImage image(640, 760, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    ExplainPanel panel(
        sheet, 8e11, 1e12, [] {}, kit::Tokens::dark);
    panel.ensurePolished();
    panel.resize(panel.sizeHint());
    image.fill(Colour(kit::Tokens::dark.bg));
    panel.render(&image);
  }
}
BENCHMARK(BM_ExplainPanelFiveRows)->Unit(benchmark::kMillisecond);

void BM_SharePictureFiveRows(benchmark::State& state) {
  const kit::Instrument::ExplainInput input =
      *ExplainPanel::input(FivePlaces());
  const QSize size(600, SharePicture::heightFor(input));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  bool preview = false;
  for (auto _ : state) {
    image.fill(Colour(kit::Tokens::dark.surface));
    QPainter painter(&image);
    SharePicture::paint(painter, QSizeF(size), input, preview,
                        kit::Tokens::dark);
    preview = !preview;
  }
}
BENCHMARK(BM_SharePictureFiveRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::ui
