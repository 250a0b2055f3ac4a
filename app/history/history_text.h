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
// The age to `units` units from its largest, cut: with 2, "40 s ago",
// "5 min 10 s ago", "3 h 5 min ago", "2 d 4 h ago"; "just now" under a
// second.
std::string agoIn(double seconds, int units);
// The labels with every run of equal neighbours that have an age (none:
// a label that is no age, such as "Now") told apart: each of the run says
// its age in as many units as it takes (agoIn), so that three scans of
// one minute read "10 s ago", "30 s ago" and "50 s ago". Scans of the
// same second keep one text. Labels and ages in time order.
std::vector<std::string> apart(std::vector<std::string> labels,
                               const std::vector<std::optional<double>>& ages);
// ago of every stop at now, told apart; "Now" for a stop marked now.
std::vector<std::string> agoAll(const std::vector<HistoryStop>& stops,
                                Time now);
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
