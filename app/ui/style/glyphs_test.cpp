/*
 * Checks the symbol drawing and the pinned fonts. The symbol tests draw on a transparent image and
 * count pixels with any alpha, so paint is told from background without comparing colours. The
 * font test gathers texts from the code that produces them and looks up each character in sizes
 * and weights of both families, which must be loaded beforehand.
 */
#include "app/ui/style/glyphs.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "app/entry/test_support.h"
#include "app/format/format.h"
#include "app/history/compare_text.h"
#include "app/ui/style/chart_texts.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

// Pixels of the image that are not fully transparent, inside and outside
// the rectangle.
std::pair<int, int> Painted(const QImage& image, QRect inside) {
  int in = 0, out = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) ++(inside.contains(x, y) ? in : out);
  return {in, out};
}

TEST(GlyphsTest, EverySymbolDrawsInsideItsBoxAndIsFoundByName) {
  testing::QtWarningsFail strict;
  for (Glyphs::Symbol symbol : Glyphs::all()) {
    const std::string name(Glyphs::name(symbol));
    EXPECT_EQ(Glyphs::named(name), symbol) << name;
    for (Fonts::Weight weight : {Fonts::Weight::regular, Fonts::Weight::bold}) {
      QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      // At 30 pixels the widest symbol, the battery, is 51 by 24, which leaves a margin in the
      // 64-pixel image where stray paint would show.
      const QSizeF size = Glyphs::size(symbol, 30);
      const QRectF box(QPointF(32 - size.width() / 2, 32 - size.height() / 2),
                       size);
      {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        Glyphs::draw(painter, symbol, box, Qt::white, weight);
      }
      // Antialiasing may touch the pixels the box's edges cross.
      const auto [in, out] = Painted(image, box.toAlignedRect());
      EXPECT_GT(in, 20) << name << " drew next to nothing";
      EXPECT_EQ(out, 0) << name << " drew outside its box";
      testing::SaveRender(image, "glyph-" + name + ".png");
    }
  }
  // The table's name is "gearshape", so this shows that part of a name does not match.
  EXPECT_EQ(Glyphs::named("gear"), std::nullopt);
}

TEST(GlyphsTest, AnEmptyOrInvalidBoxDrawsNothing) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    // A zero, a negative and a NaN width should each be turned away by draw; they share one image,
    // so one count covers all three.
    for (const QRectF& box :
         {QRectF(4, 4, 0, 8), QRectF(4, 4, -3, 8),
          QRectF(4, 4, std::numeric_limits<double>::quiet_NaN(), 8)}) {
      Glyphs::draw(painter, Glyphs::Symbol::folder, box, Qt::white);
    }
  }
  // An empty rectangle contains no pixel, so anything painted would be counted in second.
  EXPECT_EQ(Painted(image, QRect()).second, 0);
}

// Every text the views draw has every character in the pinned fonts, so
// no render takes a glyph from a font that differs between machines.
TEST(PinnedFontsTest, HoldEveryCharacterTheViewsDraw) {
  std::vector<std::string> texts(ChartTexts::all.begin(),
                                 ChartTexts::all.end());
  for (const auto& [mark, text] : kit::CompareText::legend(true)) {
    texts.push_back(mark);
    texts.push_back(text);
  }
  texts.push_back(std::string(kit::CompareText::approximate));
  for (std::uint64_t bytes : {999ULL, 1'500ULL, 2'000'000'000'000ULL}) {
    texts.push_back(kit::Format::size(bytes));
  }
  texts.push_back(kit::Format::signedSize(-1'500, false));
  texts.push_back(kit::Format::signedSize(1'500, true));
  texts.push_back("0123456789 \u2026 \u203A \u00B7 \u2713 excluded");
  for (const QFont& font :
       {Fonts::sans(13), Fonts::sans(9, Fonts::Weight::bold), Fonts::mono(11),
        Fonts::mono(12, Fonts::Weight::semibold)}) {
    // QFontInfo tells the family really in use, font.family() the one asked for. If they differ,
    // the lookups below would examine a substitute, so the test stops here.
    ASSERT_EQ(QFontInfo(font).family(), font.family())
        << font.family().toStdString() << " is not loaded";
    const QFontMetricsF metrics(font);
    for (const std::string& text : texts) {
      // Whole code points are looked up, so a character outside the basic plane is not split into
      // two surrogates.
      for (char32_t c : QString::fromStdString(text).toUcs4()) {
        EXPECT_TRUE(metrics.inFontUcs4(c))
            << font.family().toStdString() << " lacks U+" << std::hex
            << static_cast<unsigned>(c) << " of \"" << text << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace brevane::ui
