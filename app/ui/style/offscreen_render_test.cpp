/*
 * Checks the off-screen renderer against one small view whose geometry is known in points: a 40 by
 * 20 red block inside margins of 10. Every test builds fresh views, renders them and then looks at
 * the image's size, format, pixels or encoded bytes. The file test works in a folder named after
 * the process id and removes it at the start and at the end.
 */
#include "app/ui/style/offscreen_render.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QLabel>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "app/ui/style/theme.h"

namespace brevane::ui {
namespace {

// A view with a layout, its ideal size set by a fixed child.
std::unique_ptr<QWidget> Boxed() {
  auto view = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(view.get());
  layout->setContentsMargins(10, 10, 10, 10);
  auto* block = new QWidget;
  block->setFixedSize(40, 20);
  // A plain child widget does not fill its own background by default, so without this the red
  // would never be painted.
  block->setAutoFillBackground(true);
  QPalette palette = block->palette();
  palette.setColor(QPalette::Window, Qt::red);
  block->setPalette(palette);
  // Pinned to the top left, the block stays at (10, 10) however large the view is made. The ideal
  // size is 40 + 20 by 20 + 20, so 60 by 40.
  layout->addWidget(block, 0, Qt::AlignLeft | Qt::AlignTop);
  return view;
}

TEST(OffscreenRenderTest, FramedRendersAreSizedScaledAndRepeatable) {
  // The last case asks for less than the layout's 60 by 40 and must still give 3 * 4 = 12 pixels a
  // side.
  const struct {
    QSize points;
    double scale;
    QSize pixels;
  } cases[] = {
      {{160, 100}, 2, {320, 200}},
      {{160, 100}, 1, {160, 100}},
      {{160, 100}, 0.5, {80, 50}},
      {{3, 3}, 4, {12, 12}},
  };
  for (const auto& c : cases) {
    auto first = Boxed();
    // A second view, not a second render of the first, so equal bytes cannot come from state kept
    // in one widget.
    auto second = Boxed();
    const QImage a =
        RenderUnshown(*first, c.points, c.scale, Theme::background());
    const QImage b =
        RenderUnshown(*second, c.points, c.scale, Theme::background());
    EXPECT_EQ(a.size(), c.pixels) << c.scale;
    EXPECT_EQ(a.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(a.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_TRUE(first->testAttribute(Qt::WA_DontShowOnScreen));
    EXPECT_EQ(PNGBytes(a), PNGBytes(b)) << c.scale;
  }
}

TEST(OffscreenRenderTest, LaysTheViewOutBeforeItPaints) {
  auto view = Boxed();
  const QImage image =
      RenderUnshown(*view, QSize(160, 100), 2, Theme::background());
  // The block sits inside the margins, scaled: its pixels are red, the
  // margin's the window's background.
  EXPECT_EQ(image.pixelColor(2 * 10 + 2, 2 * 10 + 2), QColor(Qt::red));
  // At scale 2, pixel (4, 4) is point (2, 2), well inside the margin of 10.
  EXPECT_EQ(image.pixelColor(4, 4), Theme::background());
}

TEST(OffscreenRenderTest, IdealSizeOnNothing) {
  auto view = Boxed();
  const QImage image = RenderUnshown(*view, std::nullopt, 2, std::nullopt);
  // 60 by 40 points at scale 2 is 120 by 80 pixels. The middle pixel (60, 40) is then point (30,
  // 20), within the block.
  EXPECT_EQ(image.size(), view->sizeHint() * 2);
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2),
            QColor(Qt::red));
}

TEST(OffscreenRenderTest, WritesWholeFilesOnly) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("offscreen-render-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto view = Boxed();
  const QImage image =
      RenderUnshown(*view, QSize(20, 10), 1, Theme::background());
  const std::string out = (dir / "a" / "b.png").string();
  ASSERT_TRUE(WritePNG(out, image));
  EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QSize(20, 10));
  // Nothing but the picture is left in its folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a"),
                          std::filesystem::directory_iterator()),
            1);
  // A folder in the way of the file: an error and no file.
  std::filesystem::create_directories(dir / "c.png");
  const Status blocked = WritePNG((dir / "c.png").string(), image);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().message().starts_with("cannot write "));
  // A null image has no PNG bytes, so it must be refused and not leave an empty file.
  EXPECT_FALSE(WritePNG((dir / "d.png").string(), QImage()));
  EXPECT_FALSE(std::filesystem::exists(dir / "d.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevane::ui
