// Which palette colour fills and labels each block of the flame, rings and
// blocks charts: chosen from the block's disk role, whether it is a
// folder's "other files" row, and its depth below the focus. Table
// look-ups only; the views turn the colours into sRGB.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "app/chart/instrument.h"
#include "app/chart/rgb.h"
#include "app/chart/tokens.h"
#include "app/tree/disk_role.h"

namespace brevane::kit::PlotPaint {

// A palette colour by name; `size` carries an index into the depth ramp.
struct Token {
  enum class Name { bg, surface, rule, ink, ink2, size };
  Name name = Name::bg;
  int n = 0;  // the ramp index; 0 for every other name

  static constexpr Token of(Name name) { return {name, 0}; }
  static constexpr Token size(int n) { return {Name::size, n}; }

  // The palette's field of that name; `size` n gives ramp entry n (an
  // index outside the ramp takes its nearest end).
  RGB rgb(const Tokens::Palette& palette) const;

  friend bool operator==(const Token&, const Token&) = default;
};

// The chart keeps the dark palette in either appearance.
const Tokens::Palette& palette();

// The block's fill; none leaves it unfilled (free space shows the
// backdrop). rel is the depth below the focus, 0 for the focus.
std::optional<Token> fill(std::optional<DiskRole> role, bool rest, int rel);
// The block's label colour: dark ink on the light blocks deep below the
// focus, light ink elsewhere; free space labels in the secondary ink.
Token ink(std::optional<DiskRole> role, bool rest, bool synthetic, int rel);
// Every block is labelled except the rings chart's centre disc.
bool labelled(Instrument::Mode mode, int rel);
// What the plot is drawn on.
constexpr Token backdrop() { return Token::of(Token::Name::surface); }

}  // namespace brevane::kit::PlotPaint

template <>
struct std::hash<brevane::kit::PlotPaint::Token> {
  std::size_t operator()(const brevane::kit::PlotPaint::Token& t) const {
    return std::hash<int>{}(static_cast<int>(t.name) * 8 + t.n);
  }
};
