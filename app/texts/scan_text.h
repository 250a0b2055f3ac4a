// Every text the app words about scans: the "Last scan" part of the status
// line, the expected duration beside each throttle choice and in its hover
// text, the typical scan times and the explainer of full and incremental
// scans in the settings, and the short, spoken and loader texts of a
// running scan. Pure functions of their arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/format/calendar.h"
#include "app/records/privacy_doc.h"
#include "app/records/rfc3339.h"
#include "app/records/scan_history.h"
#include "app/settings/scan_every.h"
#include "app/settings/throttle.h"
#include "app/texts/scan_eta.h"

namespace brevane::kit::ScanText {

using Table = std::optional<ScanHistory::ETATable>;
using Tables = std::optional<ScanHistory::ByMode<ScanHistory::ETATable>>;
using Typicals = std::optional<ScanHistory::ByMode<ScanHistory::Typical>>;

// "Scan failed: " and why, in the scan's own words where it left any: the
// last line of its standard error ("scan /r: permission denied", without
// the program's "brevane: "), else the engine's error ("scan: exit status
// 1"), else "unknown error".
std::string failure(const std::optional<std::string>& error,
                    const std::optional<std::string>& stderrText);
// "<1 min", "~14 min", "~1 h 15 min", "~10 h".
std::string compact(double seconds);
// "50 % · ~14 min", or the label alone without an estimate for the level.
std::string levelItem(Throttle level, const Table& table);
// "Full scan: ~14 min at 50 %, ~38 min at 10 %, ~9 min with no limit".
std::string hover(const Table& table, Throttle level);
// The incremental line (when its table has the level), a line break, and
// the full line.
std::string hoverModes(const Tables& tables, Throttle level);
// The explainer of full and incremental scans for a scan interval; none
// for manual scans.
std::optional<std::string> modes(std::optional<ScanEvery> every);
std::optional<std::string> modesAt(std::optional<ScanFrequency> frequency);
// "Incremental: usually 2 min · Full (daily): usually 16 min".
std::string durations(const Typicals& typical, std::optional<ScanEvery> every);
std::string durationsAt(const Typicals& typical,
                        std::optional<ScanFrequency> frequency);
// "Full scan: usually 16 min", "Full scan: measuring…".
std::string typical(const std::optional<ScanHistory::Typical>& full);

// The engine's last phase, in which it saves the index.
inline constexpr std::string_view kWritingIndex = "writing index";

// "Scanning… ~3 min", "Scanning…", "Saving…".
std::string inlineText(const ScanETA& eta,
                       std::optional<std::string_view> phase);
// "Scanning /data, about 5 minutes left".
std::string spoken(const ScanETA& eta, std::optional<std::string_view> phase,
                   std::string_view root);
// "Incremental scan" or "Full scan".
std::string loaderTitle(std::optional<std::string_view> mode);
// "about 5 minutes left", "estimating…".
std::string loader(const ScanETA& eta);

// "Last scan 14:02 · took 16 min": latest is the newest run of either
// mode, indexTime the creation time of the index on show, full the latest
// full run. A day other than now's (in the calendar's zone) adds the date.
std::string lastScan(const std::optional<ScanHistory::Run>& latest,
                     std::optional<Time> indexTime,
                     const std::optional<ScanHistory::Run>& full, Time now,
                     const Calendar& calendar);

}  // namespace brevane::kit::ScanText
