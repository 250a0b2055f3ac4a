// Every text of the time bar: where each stop sits on the bar (a
// logarithmic scale of age, the oldest stop at 0 and now at 1), which
// stops get a label, short and spoken ages, the viewing chip, the spoken
// markers, the settings window's history line and the fixed notes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/format/calendar.h"
#include "app/history/stops_doc.h"

namespace brevane::kit::HistoryText {

inline constexpr std::string_view chipHelp =
    "Past views show folders of 16 MB and up.";
inline constexpr std::string_view scanInPast =
    "Scans the disk as it is now, not as it was then. When the scan "
    "finishes, the view returns to Now.";

// One position in [0, 1] per stop; stops must be in time order. The span
// covers at least a minute; a stop in the future sits at 1.
std::vector<double> positions(const std::vector<HistoryStop>& stops, Time now);
// Indexes (ascending) of the stops that get a label: from the newest
// back, each at least gap below the last one labelled.
std::vector<int> labelled(const std::vector<double>& positions, double gap);
// "just now", "5 min ago", "47 h ago", "2 days ago".
std::string ago(Time date, Time now);
// "just now", "1 minute ago", "3 hours ago", "2 days ago".
std::string agoSpoken(Time date, Time now);
// "Viewing Mon 14:05 · 26 h ago".
std::string chip(Time date, Time now, const Calendar& calendar);
// "Showing: now", "Compared with: Monday 14:05, 26 hours ago".
std::string spoken(std::string_view prefix, const HistoryStop& stop, Time now,
                   const Calendar& calendar);
// "History: 1.2 GB of 5 GB · back to Mon 3 Mar"; none without both sizes.
std::optional<std::string> settingsLine(std::optional<std::uint64_t> bytes,
                                        std::optional<std::uint64_t> budget,
                                        std::optional<Time> oldest,
                                        const Calendar& calendar);
// Why a folder has no past tree: it was below the past trees' floor, or
// it did not exist.
std::string missingThen(bool existsNow);

}  // namespace brevane::kit::HistoryText
