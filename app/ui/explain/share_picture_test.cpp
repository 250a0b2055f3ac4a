#include "app/ui/explain/share_picture.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/recording_painter.h"

namespace brevane::ui {
namespace {

using kit::Instrument::ExplainInput;

constexpr QSize kPictureSize(600, 82);

struct Drawn {
  std::vector<testing::RecordingEngine::Text> texts;
  int nonFinite = 0;
};

// What the picture hands the painter for this input at this size.
Drawn Recorded(const ExplainInput& input, bool preview,
               QSize size = kPictureSize) {
  testing::RecordingDevice device(size);
  {
    QPainter painter(&device);
    SharePicture::paint(painter, QSizeF(size), input, preview,
                        kit::Tokens::dark);
  }
  return {device.engine().texts, device.engine().nonFinite};
}

std::vector<QString> Texts(const Drawn& drawn) {
  std::vector<QString> out;
  for (const auto& t : drawn.texts) out.push_back(t.text);
  return out;
}

ExplainInput Shared(int places) {
  ExplainInput in;
  in.path = "/home/u/src";
  in.distinct = 3e9;
  in.exclusive = 1e9;
  for (int i = 0; i < places; ++i) {
    in.places.push_back(
        {"/home/u/copy" + std::to_string(i), 2e9 / places, 4e9 - 1e8 * i});
  }
  return in;
}

// An empty folder where folders hold no blocks (tmpfs): distinct 0, exclusive
// 0 and no places leave the layout without a scale. The picture is then a
// folder bar of no width and "frees ≈ 0 B" from the left edge, and nothing
// that reaches the painter is NaN or infinite.
TEST(SharePictureTest, AFolderOfNoSizeDrawsItsFreedLabelAndNoNumberGoesBad) {
  testing::QtWarningsFail strict;
  ExplainInput empty;
  empty.path = "/dev/shm/x/empty";
  const Drawn off = Recorded(empty, false);
  EXPECT_EQ(off.nonFinite, 0);
  ASSERT_EQ(Texts(off), std::vector<QString>{"frees \u2248 0 B"});
  const QFontMetricsF metrics(Fonts::mono(11));
  EXPECT_NEAR(off.texts[0].baseline.x(), 1, 0.01);
  EXPECT_NEAR(off.texts[0].baseline.y() + metrics.descent(), 13, 0.5)
      << "the label's bottom on y 13";
  // Preview on: the freed label goes; still nothing bad.
  const Drawn on = Recorded(empty, true);
  EXPECT_EQ(on.nonFinite, 0);
  EXPECT_TRUE(on.texts.empty());

  // The picture: the label and its bracket in free at the left, and no
  // free, size-ramp or hatch pixels anywhere else.
  QImage image(kPictureSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Colour(kit::Tokens::dark.surface));
  {
    QPainter painter(&image);
    SharePicture::paint(painter, QSizeF(kPictureSize), empty, false,
                        kit::Tokens::dark);
  }
  testing::SaveRender(image, "share-picture-empty.png");
  const QRgb surface = Colour(kit::Tokens::dark.surface).rgb();
  const int labelRight =
      static_cast<int>(std::ceil(
          1 + metrics.horizontalAdvance(QString("frees \u2248 0 B")))) +
      1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == surface) continue;
      const bool label = x <= labelRight && y <= 28;
      const bool bar = x <= 2 && y >= 33 && y <= 61;
      EXPECT_TRUE(label || bar) << "drawn at " << x << "," << y;
      if (!(label || bar)) return;
    }
  }
}

TEST(SharePictureTest, LabelsRowsAndThePreview) {
  testing::QtWarningsFail strict;
  // Seven places: five rows and their labels, from "~/" with the place's
  // total; the two brackets' labels above.
  const ExplainInput seven = Shared(7);
  const QSize size(600, SharePicture::heightFor(seven));
  EXPECT_EQ(size.height(), 344);
  const Drawn off = Recorded(seven, false, size);
  EXPECT_EQ(off.nonFinite, 0);
  EXPECT_EQ(Texts(off),
            (std::vector<QString>{
                "~/copy0 \u00B7 4 GB", "~/copy1 \u00B7 3.9 GB",
                "~/copy2 \u00B7 3.8 GB", "~/copy3 \u00B7 3.7 GB",
                "~/copy4 \u00B7 3.6 GB", "frees \u2248 1 GB", "2 GB shared"}));
  // Row labels 4 px below their bars' left ends.
  const QFontMetricsF metrics(Fonts::mono(11));
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(off.texts[i].baseline.x(), 1, 0.01);
    EXPECT_NEAR(off.texts[i].baseline.y() - metrics.ascent(), 130 + 48 * i + 4,
                0.5);
  }
  // The preview drops the freed label only.
  const Drawn on = Recorded(seven, true, size);
  EXPECT_EQ(Texts(on).size(), 6u);
  EXPECT_EQ(Texts(on).back(), "2 GB shared");

  // Nothing shared: no shared label; a folder all shared: the freed label
  // of 0 B sits from the left edge (its part has no width).
  ExplainInput own = Shared(0);
  own.exclusive = own.distinct;
  EXPECT_EQ(Texts(Recorded(own, false)),
            std::vector<QString>{"frees \u2248 3 GB"});
  ExplainInput allShared = Shared(1);
  allShared.exclusive = 0;
  const Drawn none = Recorded(allShared, false, QSize(600, 152));
  ASSERT_GE(none.texts.size(), 2u);
  EXPECT_EQ(none.texts[1].text, "frees \u2248 0 B");
  EXPECT_NEAR(none.texts[1].baseline.x(), 1, 0.01);
  EXPECT_EQ(SharePicture::heightFor(Shared(3)), 248);
  EXPECT_EQ(SharePicture::heightFor(Shared(0)), 82);
}

}  // namespace
}  // namespace brevane::ui
