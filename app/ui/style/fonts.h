// The app's fonts. Text is drawn in DejaVu Sans and DejaVu Sans Mono,
// loaded from their files, so every machine (and every off-screen render)
// draws the same glyphs whatever fontconfig would pick.
#pragma once

#include <QFont>
#include <QString>

namespace brevane::ui {

inline constexpr char kSansFamily[] = "DejaVu Sans";
inline constexpr char kMonoFamily[] = "DejaVu Sans Mono";

// Adds the font files to the application and makes DejaVu Sans its font.
// Returns false when a file is missing (text then falls back to the
// system's fonts).
bool LoadFonts();

// The views' fonts, by size in device-independent pixels (a view's point
// is one such pixel). DejaVu has only a book and a bold face: medium draws
// as book, semibold and bold as bold. Digits of both families already
// have equal widths, so monospaced digits need no feature of their own.
namespace Fonts {
enum class Weight { regular, medium, semibold, bold };
QFont sans(int pixels, Weight weight = Weight::regular);
QFont mono(int pixels, Weight weight = Weight::regular);
}  // namespace Fonts

}  // namespace brevane::ui
