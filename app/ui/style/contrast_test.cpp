// Every text is legible on its ground: at least the 4.5:1 contrast body
// text needs, measured from the colour tokens as the views draw them, in
// the dark and the light palette.
#include "app/chart/contrast.h"

#include <gtest/gtest.h>

#include <QColor>
#include <optional>
#include <string>
#include <vector>

#include "app/chart/plot_paint.h"
#include "app/chart/tokens.h"
#include "app/ui/style/theme.h"

namespace brevane::ui {
namespace {

using kit::RGB;
namespace Contrast = kit::Contrast;

struct TextOnGround {
  std::string what;
  QColor text;  // with its opacity
  RGB ground;
};

RGB Opaque(const QColor& c) { return {c.redF(), c.greenF(), c.blueF()}; }
QColor Qc(const RGB& c) { return QColor::fromRgbF(c.r, c.g, c.b); }

double RatioOf(const TextOnGround& t) {
  const RGB text = Contrast::over(Opaque(t.text), t.text.alphaF(), t.ground);
  return Contrast::ratio(text, t.ground);
}

TEST(Contrast, RatiosOfTheGuidelines) {
  EXPECT_DOUBLE_EQ(Contrast::ratio(RGB::hex(0x000000), RGB::hex(0xFFFFFF)), 21);
  EXPECT_DOUBLE_EQ(Contrast::ratio(RGB::hex(0x777777), RGB::hex(0x777777)), 1);
  // #767676 is the lightest grey with 4.5:1 on white.
  EXPECT_GE(Contrast::ratio(RGB::hex(0x767676), RGB::hex(0xFFFFFF)), 4.5);
  EXPECT_LT(Contrast::ratio(RGB::hex(0x777777), RGB::hex(0xFFFFFF)), 4.5);
  EXPECT_EQ(Contrast::over(RGB::hex(0xFFFFFF), 0.5, RGB::hex(0x000000)),
            (RGB{0.5, 0.5, 0.5}));
}

// The main window's texts, dark whatever the desktop's appearance: text,
// secondary and faint notes on the window and on its boxes, the chosen
// mode tab and the forecast's warning.
std::vector<TextOnGround> MainWindowTexts() {
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  std::vector<TextOnGround> out;
  for (const auto& [name, ground] :
       {std::pair{"bg", t.bg}, std::pair{"surface", t.surface}}) {
    out.push_back({std::string("text on ") + name, Theme::text(), ground});
    out.push_back({std::string("dim on ") + name, Theme::dim(), ground});
    out.push_back({std::string("faint on ") + name, Theme::faint(), ground});
  }
  out.push_back({"chosen tab: bg on ink", Qc(t.bg), t.ink});
  out.push_back({"warning: signal on bg", Qc(t.signal), t.bg});
  return out;
}

// The views that follow the appearance (explain, forecast): ink and ink2
// on the background and on boxes, and a chosen chip's bg on ink.
std::vector<TextOnGround> PaletteTexts(const kit::Tokens::Palette& t) {
  std::vector<TextOnGround> out;
  for (const auto& [name, ground] :
       {std::pair{"bg", t.bg}, std::pair{"surface", t.surface}}) {
    out.push_back({std::string("ink on ") + name, Qc(t.ink), ground});
    out.push_back({std::string("ink2 on ") + name, Qc(t.ink2), ground});
  }
  out.push_back({"chosen chip: bg on ink", Qc(t.bg), t.ink});
  return out;
}

// Every chart label on its block's fill (or the backdrop where a block is
// unfilled), for every role, rest row and depth the chart paints.
std::vector<TextOnGround> ChartLabels() {
  using kit::DiskRole;
  using kit::PlotPaint::Token;
  const kit::Tokens::Palette& p = kit::PlotPaint::palette();
  std::vector<TextOnGround> out;
  const std::vector<std::optional<DiskRole>> roles{
      std::nullopt,         DiskRole::volume,      DiskRole::root,
      DiskRole::joiner,     DiskRole::system,      DiskRole::otherVolume,
      DiskRole::indexStore, DiskRole::unaccounted, DiskRole::free};
  for (const std::optional<DiskRole>& role : roles) {
    const bool synthetic = role && *role != DiskRole::volume &&
                           *role != DiskRole::root && *role != DiskRole::joiner;
    for (bool rest : {false, true}) {
      for (int rel = 0; rel <= 7; ++rel) {
        const Token ground = kit::PlotPaint::fill(role, rest, rel)
                                 .value_or(kit::PlotPaint::backdrop());
        const Token ink = kit::PlotPaint::ink(role, rest, synthetic, rel);
        out.push_back(
            {"label of " + std::string(role ? rawValue(*role) : "folder") +
                 (rest ? " rest" : "") + " at depth " + std::to_string(rel),
             Qc(ink.rgb(p)), ground.rgb(p)});
      }
    }
  }
  return out;
}

void ExpectLegible(const std::vector<TextOnGround>& texts,
                   const std::string& where) {
  for (const TextOnGround& t : texts) {
    EXPECT_GE(RatioOf(t), Contrast::leastForText) << where << ": " << t.what;
  }
}

TEST(Contrast, EveryTextOnItsGround) {
  ExpectLegible(MainWindowTexts(), "main window");
  ExpectLegible(PaletteTexts(kit::Tokens::dark), "dark");
  ExpectLegible(PaletteTexts(kit::Tokens::light), "light");
  ExpectLegible(ChartLabels(), "chart");
}

}  // namespace
}  // namespace brevane::ui
