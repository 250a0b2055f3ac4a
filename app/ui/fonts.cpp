/*
 * Registers the DejaVu files with Qt, which needs a QGuiApplication to exist, then sets the
 * application font.
 */
#include "ui/fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace brevane::ui {
namespace {

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

}  // namespace

bool LoadFonts() {
  bool all = true;
  for (const char* file : kFontFiles) {
    // A negative id means failure; the loop goes on so the other files still load.
    if (QFontDatabase::addApplicationFont(QString::fromUtf8(file)) < 0) {
      all = false;
    }
  }
  QFont font(QString::fromUtf8(kSansFamily));
  font.setPointSizeF(10);
  QApplication::setFont(font);
  return all;
}

}  // namespace brevane::ui
