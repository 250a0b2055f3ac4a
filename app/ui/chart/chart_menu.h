// The chart's context menu as a pure function of what was under the
// pointer when it opened: nothing for the drive's own blocks (free space,
// other volumes, the volume itself), only the note and "Copy Path" for a
// folder of a past scan that is gone from disk, else the four actions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/tree/vtree.h"

namespace brevane::ui {

struct ChartMenuItem {
  enum class Kind { note, reveal, copyPath, openTerminal, divider, explain };
  Kind kind;
  // The text shown; the note's own text for a note.
  std::string title;
  friend bool operator==(const ChartMenuItem&, const ChartMenuItem&) = default;
};

// goneNote: the model's note when the id names a folder of a past scan
// that is no longer on disk.
std::vector<ChartMenuItem> ChartMenu(
    const std::optional<kit::VTree>& tree, const std::string& id,
    const std::optional<std::string>& goneNote);

}  // namespace brevane::ui
