/*
 * Checks the choice of colours without drawing: fill and ink are compared as tokens, then tokens
 * are resolved against a palette, and last the RGB arithmetic is tested. Each table row is one
 * combination of role, row kind and depth, and a failure prints the depth to find it by.
 */
#include "app/chart/plot_paint.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::kit::PlotPaint {
namespace {

using Name = Token::Name;

// Without a role the depth is held to the ramp, so 7 gives entry 5 and -1 gives entry 0. The last
// two rows fix the precedence: free space has no fill whether or not rest is set.
TEST(PlotPaintTest, Fill) {
  const struct {
    std::optional<DiskRole> role;
    bool rest;
    int rel;
    std::optional<Token> want;
  } cases[] = {
      {std::nullopt, false, 0, Token::size(0)},
      {std::nullopt, false, 3, Token::size(3)},
      {std::nullopt, false, 7, Token::size(5)},
      {std::nullopt, false, -1, Token::size(0)},
      {std::nullopt, true, 0, Token::of(Name::rule)},
      {std::nullopt, true, 9, Token::of(Name::rule)},
      {DiskRole::volume, false, 2, Token::size(2)},
      {DiskRole::root, true, 1, Token::of(Name::rule)},
      {DiskRole::joiner, false, 1, Token::size(1)},
      {DiskRole::system, false, 1, Token::of(Name::rule)},
      {DiskRole::otherVolume, false, 4, Token::of(Name::rule)},
      {DiskRole::indexStore, false, 1, Token::of(Name::rule)},
      {DiskRole::unaccounted, false, 4, Token::size(0)},
      {DiskRole::free, false, 1, std::nullopt},
      {DiskRole::free, true, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill(c.role, c.rest, c.rel), c.want)
        << (c.role ? rawValue(*c.role) : "no role") << " rest " << c.rest
        << " rel " << c.rel;
  }
}

// Depth 2 is where labels turn dark. Rest and synthetic keep light ink at greater depths, and free
// space takes the secondary ink only on the branch that would otherwise use light ink: at depth 3
// without either flag it gets the dark one.
TEST(PlotPaintTest, Ink) {
  const struct {
    std::optional<DiskRole> role;
    bool rest, synthetic;
    int rel;
    Name want;
  } cases[] = {
      {std::nullopt, false, false, 3, Name::bg},
      {std::nullopt, false, false, 1, Name::ink},
      {std::nullopt, false, false, -2, Name::ink},
      {std::nullopt, true, false, 3, Name::ink},
      {DiskRole::system, false, true, 4, Name::ink},
      {DiskRole::free, false, true, 0, Name::ink2},
      {DiskRole::free, false, false, 3, Name::bg},
      {DiskRole::volume, false, false, 2, Name::bg},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ink(c.role, c.rest, c.synthetic, c.rel), Token::of(c.want))
        << "rel " << c.rel;
  }
}

TEST(PlotPaintTest, OnlyTheRingsCentreIsUnlabelled) {
  EXPECT_FALSE(labelled(Instrument::Mode::rings, 0));
  EXPECT_TRUE(labelled(Instrument::Mode::rings, 1));
  EXPECT_TRUE(labelled(Instrument::Mode::flame, 0));
  EXPECT_TRUE(labelled(Instrument::Mode::blocks, 0));
}

TEST(PlotPaintTest, TokensPickThePaletteField) {
  // The light palette is used on purpose: palette() returns the dark one, so a lookup that ignored
  // its argument would fail here.
  const Tokens::Palette& p = Tokens::light;
  EXPECT_EQ(Token::of(Name::bg).rgb(p), p.bg);
  EXPECT_EQ(Token::of(Name::surface).rgb(p), p.surface);
  EXPECT_EQ(Token::of(Name::rule).rgb(p), p.rule);
  EXPECT_EQ(Token::of(Name::ink).rgb(p), p.ink);
  EXPECT_EQ(Token::of(Name::ink2).rgb(p), p.ink2);
  EXPECT_EQ(Token::size(4).rgb(p), p.size[4]);
  // Index 9 is past the six ramp entries and takes the last.
  EXPECT_EQ(Token::size(9).rgb(p), p.size[5]);
  EXPECT_EQ(backdrop(), Token::of(Name::surface));
  // Compares addresses: the shared constant itself is returned, not a copy.
  EXPECT_EQ(&palette(), &Tokens::dark);
  // The hash is taken from name * 8 + n, here 41 and 42, so depth must take part in it.
  EXPECT_NE(std::hash<Token>{}(Token::size(1)),
            std::hash<Token>{}(Token::size(2)));
}

TEST(RGBTest, HexAndLightened) {
  // The bytes 3D, DC and 97 are 61, 220 and 151.
  EXPECT_EQ(RGB::hex(0x3DDC97), (RGB{61 / 255.0, 220 / 255.0, 151 / 255.0}));
  EXPECT_EQ(RGB{}.lightened(0.5), (RGB{0.5, 0.5, 0.5}));
  const RGB c = Tokens::dark.signal;
  // Amounts above 1 stop at white; negative ones and NaN leave the colour as it was.
  EXPECT_EQ(c.lightened(2), (RGB{1, 1, 1}));
  EXPECT_EQ(c.lightened(-1), c);
  EXPECT_EQ(c.lightened(std::numeric_limits<double>::quiet_NaN()), c);
}

}  // namespace
}  // namespace brevane::kit::PlotPaint
