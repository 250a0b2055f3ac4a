// The fixed texts of the chart view and its drawing: its hints, its
// accessibility texts, the context menu and the pieces of the hover note.
// They are drawn in the pinned fonts, which must hold every character.
#pragma once

#include <array>
#include <string_view>

namespace brevane::ui::ChartTexts {

inline constexpr std::string_view zoomOutHint = "click to zoom out";
inline constexpr std::string_view noFolder = "No folder loaded";
inline constexpr std::string_view keysHint =
    "Arrow keys move between folders, Return zooms in, Escape or Backspace "
    "zooms out, E explains the folder.";
inline constexpr std::string_view reveal = "Reveal in File Manager";
inline constexpr std::string_view copyPath = "Copy Path";
inline constexpr std::string_view openTerminal = "Open in Terminal";
inline constexpr std::string_view explain = "Explain\u2026";
// Between the lines of the hover note.
inline constexpr std::string_view noteJoiner = "  \u00B7  ";
inline constexpr std::string_view shared = " shared";
inline constexpr std::string_view frees = "frees ";
inline constexpr std::string_view notOnDiskNow = "not on disk now";
// The marks of a change: grew, shrank, approximate.
inline constexpr std::string_view grew = "\u25B2";
inline constexpr std::string_view shrank = "\u25BC";
inline constexpr std::string_view approximate = "\u2248";

inline constexpr std::array<std::string_view, 14> all{
    zoomOutHint,  noFolder, keysHint,   reveal,     copyPath,
    openTerminal, explain,  noteJoiner, shared,     frees,
    notOnDiskNow, grew,     shrank,     approximate};

}  // namespace brevane::ui::ChartTexts
