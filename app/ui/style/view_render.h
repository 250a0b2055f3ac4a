// For the view tests: a widget's picture on the window's background,
// drawn as the window draws it (without any palette background of its
// own), and the check that it looks the same under either application
// appearance, since the main window's views follow only the dark tokens.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <string>

#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/theme.h"

namespace brevane::ui::testing {

// The picture's PNG bytes: two renders are alike when these are.
using ui::PNGBytes;

inline QImage RenderOnBackground(QWidget& widget) {
  return RenderImage(widget, 1, Theme::background());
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
