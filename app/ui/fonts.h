// The app's fonts. Text is drawn in DejaVu Sans and DejaVu Sans Mono,
// loaded from their files, so every machine (and every off-screen render)
// draws the same glyphs whatever fontconfig would pick.
#pragma once

#include <QString>

namespace brevane::ui {

inline constexpr char kSansFamily[] = "DejaVu Sans";
inline constexpr char kMonoFamily[] = "DejaVu Sans Mono";

// Adds the font files to the application and makes DejaVu Sans its font.
// Returns false when a file is missing (text then falls back to the
// system's fonts).
bool LoadFonts();

}  // namespace brevane::ui
