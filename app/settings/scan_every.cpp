/*
 * Turns a rescan interval into its stored text, label, length in seconds and a sentence for the
 * user. The free functions answer for the fixed choices; the ScanFrequency members of the same
 * names hand a held choice on to them and work out the answer themselves for a plain number of
 * hours. `configured` reads config.json and passes a number on to `from`, which prefers a fixed
 * choice of the same length. No state is kept between calls, so a changed file shows at the next
 * one.
 */
#include "app/settings/scan_every.h"

#include <cmath>
#include <cstdio>

#include "app/records/json_file.h"

namespace brevane::kit {
namespace {

// Keeps a number and "hours" on the same line when the text wraps.
constexpr std::string_view kNbsp = "\u00A0";

// "%g": 36 prints as 36, 1.5 as 1.5.
std::string Shortest(double h) {
  // %g keeps six significant digits, so 1.23456789 prints as 1.23457, and even a long exponent
  // fits well within 32 characters.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", h);
  return buf;
}

}  // namespace

std::string_view rawValue(ScanEvery every) {
  // With no default case the compiler can warn about a choice missing here; w1 leaves the switch
  // so that the function still ends in a return.
  switch (every) {
    case ScanEvery::manual:
      return "manual";
    case ScanEvery::h1:
      return "1h";
    case ScanEvery::h6:
      return "6h";
    case ScanEvery::h12:
      return "12h";
    case ScanEvery::h24:
      return "24h";
    case ScanEvery::w1:
      break;
  }
  return "1w";
}

std::optional<ScanEvery> ScanEveryFromRaw(std::string_view raw) {
  // Searching through rawValue keeps both directions in step: a text changed there is understood
  // here at once.
  for (const ScanEvery every : ScanEveries::allCases) {
    if (rawValue(every) == raw) return every;
  }
  return std::nullopt;
}

std::string label(ScanEvery every) {
  switch (every) {
    case ScanEvery::manual:
      return "Never (manual only)";
    case ScanEvery::h1:
      return "Every hour (default)";
    case ScanEvery::h6:
      return "Every 6" + std::string(kNbsp) + "hours";
    case ScanEvery::h12:
      return "Every 12" + std::string(kNbsp) + "hours";
    case ScanEvery::h24:
      return "Every 24" + std::string(kNbsp) + "hours";
    case ScanEvery::w1:
      break;
  }
  return "Every week";
}

std::optional<double> seconds(ScanEvery every) {
  switch (every) {
    case ScanEvery::manual:
      return std::nullopt;
    case ScanEvery::h1:
      return 3'600;
    case ScanEvery::h6:
      return 21'600;
    case ScanEvery::h12:
      return 43'200;
    case ScanEvery::h24:
      return 86'400;
    case ScanEvery::w1:
      break;
  }
  return 604'800;
}

std::string rescans(ScanEvery every) {
  switch (every) {
    case ScanEvery::manual:
      return "rescans your folders only when you start a scan";
    case ScanEvery::h1:
      return "rescans your folders every hour";
    case ScanEvery::h6:
      return "rescans your folders every 6" + std::string(kNbsp) + "hours";
    case ScanEvery::h12:
      return "rescans your folders every 12" + std::string(kNbsp) + "hours";
    case ScanEvery::h24:
      return "rescans your folders once a day";
    case ScanEvery::w1:
      break;
  }
  return "rescans your folders once a week";
}

std::optional<ScanFrequency> ScanFrequency::from(
    std::optional<std::string_view> text, std::optional<double> hours) {
  if (text) {
    // Text that names no choice is not an error; it falls through to the hours.
    if (auto every = ScanEveryFromRaw(*text)) return option(*every);
  }
  // Written as !(x > 0) so that NaN is refused along with zero and negative numbers.
  if (!hours || !(*hours > 0)) return std::nullopt;
  const double s = *hours * 3'600;
  for (const ScanEvery every : ScanEveries::allCases) {
    // Manual has no seconds and so equals no number. 24 hours make 86,400 s and become h24; 36
    // hours make 129,600 s, match nothing and stay a number.
    if (kit::seconds(every) == s) return option(every);
  }
  return ScanFrequency::hours(*hours);
}

ScanFrequency ScanFrequency::configured(const std::string& storeDir) {
  // Bounded and regular files only: a FIFO or a huge file planted here must
  // not hold the main thread, which asks at every show of Settings.
  const Result<Json> doc = ReadJSONFile(storeDir + "/config.json");
  if (!doc || !doc->is_object()) return standard();
  const auto text = doc->find("scanEvery");
  if (text != doc->end() && text->is_string() &&
      !text->get_ref<const std::string&>().empty()) {
    // Unlike in `from`, a non-empty text decides alone: an unknown one gives h1 and the hours are
    // not looked at. An empty or non-text value goes on to the hours.
    return option(ScanEveryFromRaw(text->get_ref<const std::string&>())
                      .value_or(ScanEvery::h1));
  }
  const auto hours = doc->find("scanEveryHours");
  if (hours != doc->end() && hours->is_number()) {
    const double h = hours->get<double>();
    if (h > 0) return from(std::nullopt, h).value_or(standard());
  }
  return standard();
}

std::string ScanFrequency::tag() const {
  if (const auto* every = std::get_if<ScanEvery>(&value))
    return std::string(rawValue(*every));
  return Shortest(std::get<double>(value)) + "h";
}

std::string ScanFrequency::label() const {
  if (const auto* every = std::get_if<ScanEvery>(&value))
    return kit::label(*every);
  const double h = std::get<double>(value);
  // `from` turns 1 into the h1 choice, so this serves a value built with hours(1); it lacks the
  // "(default)" of that choice's label.
  if (h == 1) return "Every hour";
  return "Every " + Shortest(h) + std::string(kNbsp) + "hours";
}

std::optional<double> ScanFrequency::seconds() const {
  if (const auto* every = std::get_if<ScanEvery>(&value))
    return kit::seconds(*every);
  return std::get<double>(value) * 3'600;
}

std::string ScanFrequency::rescans() const {
  if (const auto* every = std::get_if<ScanEvery>(&value))
    return kit::rescans(*every);
  return "rescans your folders every " + Shortest(std::get<double>(value)) +
         std::string(kNbsp) + "hours";
}

bool ScanFrequency::isManual() const {
  const auto* every = std::get_if<ScanEvery>(&value);
  return every != nullptr && *every == ScanEvery::manual;
}

bool ScanFrequency::incrementalWithDailyFull() const {
  if (const auto* every = std::get_if<ScanEvery>(&value)) {
    return *every == ScanEvery::h1 || *every == ScanEvery::h6 ||
           *every == ScanEvery::h12;
  }
  // Strictly below a day, to agree with the choices above: 23 hours (82,800 s) count, 24 do not.
  return std::get<double>(value) * 3'600 < 86'400;
}

std::optional<Time> ScanFrequency::next(std::optional<Time> after) const {
  const std::optional<double> s = seconds();
  if (!after || !s) return std::nullopt;
  return *after + std::chrono::duration_cast<Time::duration>(
                      std::chrono::duration<double>(*s));
}

ScanEvery ScanFrequency::every() const {
  // Lossy for a number: 36 hours also give h1, so the real interval must come from `seconds` or
  // `tag`.
  if (const auto* every = std::get_if<ScanEvery>(&value)) return *every;
  return ScanEvery::h1;
}

}  // namespace brevane::kit
