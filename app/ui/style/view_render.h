// For the view tests: a widget's picture on the window's background,
// drawn as the window draws it (without any palette background of its
// own), and the check that it looks the same under either application
// appearance, since the main window's views follow only the dark tokens.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <string>

#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui::testing {

inline QImage RenderOnBackground(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Colour(kit::Tokens::dark.bg));
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Renders under the light and the dark appearance, expects the same
// picture, saves it under name and returns it.
inline QImage RenderAlike(QWidget& widget, const std::string& name) {
  ApplyAppearance(Appearance::light);
  const QImage light = RenderOnBackground(widget);
  ApplyAppearance(Appearance::dark);
  const QImage dark = RenderOnBackground(widget);
  EXPECT_EQ(PNGBytes(light), PNGBytes(dark)) << name;
  SaveRender(dark, name);
  return dark;
}

}  // namespace brevane::ui::testing
