/*
 * Turns the text of a status report into a value, and that value into what the settings show.
 * parse first collects the lines into a table of keys, then reads the ones it needs through Whole
 * and Instant; showCard and line work from the resulting Status alone. An empty optional means
 * "not known" throughout, which is kept apart from "off". No state is kept here, and the current
 * time is passed in.
 */
#include "app/agent/background_watch.h"

#include <charconv>
#include <map>

#include "app/forecast/forecast_chart.h"
#include "app/records/rfc3339.h"

namespace brevane::kit::BackgroundWatch {
namespace {

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // This cannot miss, as a character other than a blank was found above. For " 1 " first and last
  // are both 1, so the length is 1.
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::optional<std::int64_t> Whole(std::string_view s) {
  // from_chars takes a minus sign only; one sign at most.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // Without this, "+-7" would lose its plus and be read as -7.
    if (s.starts_with('-')) return std::nullopt;
  }
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // from_chars stops after 12 in "12a" without an error, so the end must be checked too. Empty
  // text and numbers beyond 64 bits fail through ec.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

std::optional<double> Instant(std::string_view s) {
  // Whole seconds only, as the engine prints them.
  if (s.find('.') != std::string_view::npos) return std::nullopt;
  Result<Time> t = ParseRFC3339(s);
  if (!t) return std::nullopt;
  return std::chrono::duration<double>(t->time_since_epoch()).count();
}

}  // namespace

std::optional<Status> Status::parse(std::string_view text) {
  std::map<std::string_view, std::string_view> values;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline gives npos, where end + 1 would wrap to 0 and the loop would
    // never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    values[line.substr(0, colon)] = Trim(line.substr(colon + 1));
  }
  const auto loaded = values.find("Loaded");
  const auto samples = values.find("Samples");
  if (loaded == values.end() || samples == values.end()) return std::nullopt;
  const std::optional<std::int64_t> count = Whole(samples->second);
  if (!count) return std::nullopt;
  Status out;
  out.loaded = loaded->second == "true";
  out.samples = *count;
  if (auto tick = values.find("Last tick"); tick != values.end()) {
    out.lastTick = Instant(tick->second);
  }
  return out;
}

bool showCard(const std::optional<Status>& status, bool answered,
              bool canInstall) {
  return status && !status->loaded && !answered && canInstall;
}

std::string line(const std::optional<Status>& status, double now) {
  if (!status) return "Unknown";
  if (!status->lastTick) {
    return status->loaded ? "On \u00B7 waiting for its first check" : "Off";
  }
  const double since = now - *status->lastTick;
  const std::string ago = ForecastChart::span(since < 0 ? 0 : since) + " ago";
  if (!status->loaded)
    return "Off \u00B7 history kept (last check " + ago + ")";
  std::string out = "On \u00B7 last checked " + ago;
  // Exactly 3600 seconds still counts as recent; the note starts above that.
  if (since > 3600) {
    out +=
        " (it checks every 5 min; it may be paused while the computer "
        "sleeps)";
  }
  return out;
}

}  // namespace brevane::kit::BackgroundWatch
