/*
 * Loads the font files the app draws with and hands out fonts of fixed pixel size from them.
 * LoadFonts needs a QApplication and should run before text is measured or drawn, as sans and mono
 * only name a family and don't check that it was loaded.
 */
#include "app/ui/style/fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace brevane::ui {
namespace {

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
};

// Only regular and bold files are loaded, so semibold maps to bold and other weights to normal.
QFont Pinned(const char* family, int pixels, Fonts::Weight weight) {
  QFont font(QString::fromUtf8(family));
  font.setPixelSize(pixels);
  const bool bold =
      weight == Fonts::Weight::semibold || weight == Fonts::Weight::bold;
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  // A missing glyph must show as missing, not in some other font that
  // differs from machine to machine.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

}  // namespace

bool LoadFonts() {
  bool all = true;
  for (const char* file : kFontFiles) {
    // addApplicationFont returns -1 on failure. The loop goes on, so one absent file doesn't keep
    // the others from loading.
    if (QFontDatabase::addApplicationFont(QString::fromUtf8(file)) < 0) {
      all = false;
    }
  }
  // The default font is set even when a file failed; only the result tells the caller.
  QFont font(QString::fromUtf8(kSansFamily));
  font.setPointSizeF(10);
  QApplication::setFont(font);
  return all;
}

namespace Fonts {
QFont sans(int pixels, Weight weight) {
  return Pinned(kSansFamily, pixels, weight);
}
QFont mono(int pixels, Weight weight) {
  return Pinned(kMonoFamily, pixels, weight);
}
}  // namespace Fonts

}  // namespace brevane::ui
