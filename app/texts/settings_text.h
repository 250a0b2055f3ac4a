// The Settings window's lines about time: when updates were last looked
// for, and when the background agent last scanned and scans next; and the
// sentence that explains background watching on its card and its row.
#pragma once

#include <optional>
#include <string>

#include "app/format/calendar.h"
#include "app/records/rfc3339.h"
#include "app/records/scan_history.h"
#include "app/settings/scan_every.h"

namespace brevane::kit {

namespace SettingsText {

// "Not checked yet", "Last checked just now", "Last checked 3 hours ago".
std::string lastChecked(std::optional<Time> date, Time now);

// The last scan (the run's line when there is a run) and when the next is
// due: "Last scan 10 minutes ago · next in about 50 minutes".
std::string scans(std::optional<Time> last,
                  std::optional<ScanFrequency> frequency,
                  const std::optional<ScanHistory::Run>& run,
                  const std::optional<ScanHistory::Run>& full, Time now,
                  const Calendar& calendar = Calendar());

}  // namespace SettingsText

namespace WatchText {

// "A small agent samples free space every five minutes, rescans your
// folders every hour and warns you before the disk fills."
std::string what(const ScanFrequency& frequency);
// what and "You can turn it off in Settings at any time."
std::string card(const ScanFrequency& frequency);
// The card's text for the interval in the store folder's settings file.
std::string card(const std::string& storeDir);
// what and "Turning it off keeps its history."
std::string setting(const ScanFrequency& frequency);

}  // namespace WatchText

}  // namespace brevane::kit
