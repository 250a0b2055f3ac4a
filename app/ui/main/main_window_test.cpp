/*
 * Checks the bare main window as it opens. Render builds, shows, grabs and closes a fresh window
 * on each call, so the first test can compare two independent renders byte for byte as PNG data.
 * The second test covers the size limit and the title.
 */
#include "app/ui/main/main_window.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

QImage Render() {
  MainWindow window;
  window.show();
  QImage image = window.grab().toImage();
  window.close();
  return image;
}

// Skipped on other platforms, where fonts, scaling and window handling could change the pixels.
// The centre pixel falls on the empty content widget, so it shows the background colour alone.
TEST(MainWindowTest, RendersDarkOffscreenToTheSamePNG) {
  if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
    GTEST_SKIP() << "offscreen platform only, not "
                 << QGuiApplication::platformName().toStdString();
  }
  const QImage first = Render();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(),
            QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight));
  EXPECT_EQ(first.pixel(first.width() / 2, first.height() / 2),
            Colour(kit::Tokens::dark.bg).rgb());
  EXPECT_EQ(testing::PNGBytes(Render()), testing::PNGBytes(first))
      << "the same window must render alike";
  testing::SaveRender(first, "main-window-offscreen.png");
}

TEST(MainWindowTest, NeverSmallerThanItsMinimum) {
  MainWindow window;
  window.resize(400, 300);
  EXPECT_EQ(window.size(),
            QSize(MainWindow::kMinWidth, MainWindow::kMinHeight));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Brevane"));
}

}  // namespace
}  // namespace brevane::ui
