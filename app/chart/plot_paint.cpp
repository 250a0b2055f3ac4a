/*
 * Chooses colours in two stages: fill and ink pick a Token from a block's role, row kind and
 * depth, and Token::rgb looks that token up in a palette. The functions keep no state, so a token
 * can be stored or compared before a palette is chosen.
 */
#include "app/chart/plot_paint.h"

#include <algorithm>

namespace brevane::kit::PlotPaint {

RGB Token::rgb(const Tokens::Palette& palette) const {
  switch (name) {
    case Name::bg:
      return palette.bg;
    case Name::surface:
      return palette.surface;
    case Name::rule:
      return palette.rule;
    case Name::ink:
      return palette.ink;
    case Name::ink2:
      return palette.ink2;
    case Name::size:
      break;
  }
  const int last = static_cast<int>(palette.size.size()) - 1;
  // Clamping here as well as in fill covers tokens built directly with Token::size: index 9 gives
  // the last ramp entry.
  return palette.size[static_cast<std::size_t>(std::clamp(n, 0, last))];
}

const Tokens::Palette& palette() { return Tokens::dark; }

std::optional<Token> fill(std::optional<DiskRole> role, bool rest, int rel) {
  // The role is settled before rest, so free space stays unfilled even in a rest row. The roles
  // that break out are coloured like ordinary folders.
  if (role) {
    switch (*role) {
      case DiskRole::system:
      case DiskRole::otherVolume:
      case DiskRole::indexStore:
        return Token::of(Token::Name::rule);
      case DiskRole::unaccounted:
        return Token::size(0);
      case DiskRole::free:
        return std::nullopt;
      case DiskRole::volume:
      case DiskRole::root:
      case DiskRole::joiner:
        break;
    }
  }
  if (rest) return Token::of(Token::Name::rule);
  return Token::size(std::clamp(rel, 0, 5));
}

Token ink(std::optional<DiskRole> role, bool rest, bool synthetic, int rel) {
  // The first two ramp steps and the rule colour are dark, so they need light ink; from depth 2
  // the ramp is light enough for the dark background colour. The role matters here only for free
  // space, so a system block at depth 4 gets light ink through rest or synthetic.
  if (rel < 2 || rest || synthetic) {
    return Token::of(role == DiskRole::free ? Token::Name::ink2
                                            : Token::Name::ink);
  }
  return Token::of(Token::Name::bg);
}

bool labelled(Instrument::Mode mode, int rel) {
  return !(mode == Instrument::Mode::rings && rel == 0);
}

}  // namespace brevane::kit::PlotPaint
