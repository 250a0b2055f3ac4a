/*
 * Builds the sentences that describe scans: failures, expected durations per throttle level, what
 * a frequency means, and the progress of a running scan. The functions keep no state; they format
 * the tables, typical durations and ScanETA handed to them. Missing measurements yield a
 * "measuring" text or a shorter one rather than an error. Long durations pass through compact(),
 * while spoken() and loader() take their wording from ScanETA::text().
 */
#include "app/texts/scan_text.h"

#include <fmt/format.h>

#include <cmath>
#include <variant>
#include <vector>

#include "app/format/rounding.h"

namespace brevane::kit::ScanText {
namespace {

constexpr std::string_view kMeasuring = "Full scan: measuring\u2026";

// The result points into table and is valid only while that is alive and unchanged. A missing
// table and a missing row both give null, so callers need one check.
const ScanHistory::ETA* Entry(const Table& table, Throttle level) {
  if (!table) return nullptr;
  const auto it = table->find(std::string(rawValue(level)));
  return it == table->end() ? nullptr : &it->second;
}

std::string Joined(const std::vector<std::string>& parts,
                   std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// Every background scan is a full scan at daily intervals and longer.
bool Daily(const std::optional<ScanFrequency>& frequency) {
  if (!frequency) return false;
  // The value may be a number of hours or a named option; 24.0 hours and h24 are treated alike.
  if (const double* hours = std::get_if<double>(&frequency->value)) {
    return *hours >= 24;
  }
  const ScanEvery every = std::get<ScanEvery>(frequency->value);
  return every == ScanEvery::h24 || every == ScanEvery::w1;
}

bool Manual(const std::optional<ScanFrequency>& frequency) {
  // The alternative is tested first because std::get throws when the variant holds another one.
  return frequency && std::holds_alternative<ScanEvery>(frequency->value) &&
         std::get<ScanEvery>(frequency->value) == ScanEvery::manual;
}

std::optional<ScanFrequency> FrequencyOf(std::optional<ScanEvery> every) {
  if (!every) return std::nullopt;
  return ScanFrequency::option(*every);
}

}  // namespace

// Picks the last non-blank line of stderrText, else error, else a fixed phrase. For
// "start\nbrevane: disk full\n\n" the result is "Scan failed: disk full".
std::string failure(const std::optional<std::string>& error,
                    const std::optional<std::string>& stderrText) {
  std::string_view said;
  if (stderrText) {
    std::string_view rest = *stderrText;
    while (!rest.empty()) {
      // Lines are taken from the end, so the search stops at the first one with content; rest
      // shrinks each time and becomes empty after the topmost line.
      const std::size_t end = rest.rfind('\n');
      std::string_view line =
          end == std::string_view::npos ? rest : rest.substr(end + 1);
      rest = end == std::string_view::npos ? std::string_view()
                                           : rest.substr(0, end);
      // Trimming comes before the blank test, so a line holding only spaces or a carriage return
      // is skipped too.
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.remove_suffix(1);
      }
      if (line.empty()) continue;
      if (line.starts_with("brevane: ")) line.remove_prefix(9);
      said = line;
      break;
    }
  }
  // An error that is present but empty is treated like a missing one. said is only a view, so the
  // text is copied into the result before returning.
  if (said.empty()) said = error ? std::string_view(*error) : "";
  if (said.empty()) said = "unknown error";
  return "Scan failed: " + std::string(said);
}

std::string compact(double x) {
  // Written as a negation so that NaN also lands here and never reaches the rounding.
  if (!(x >= 60)) return "<1 min";
  const std::int64_t m = RoundedWhole(x / 60);
  if (m <= 59) return fmt::format("~{} min", m);
  if (m < 600) {
    const std::int64_t h = m / 60;
    // Minutes past the hour go in steps of five: 7000 s is 117 min, so h is 1, 57 / 5 rounds to
    // 11, and the text is "~1 h 55 min".
    const std::int64_t r = RoundedWhole(static_cast<double>(m % 60) / 5);
    if (r == 0) return fmt::format("~{} h", h);
    // 58 or 59 minutes round to twelve steps, a full hour: 119 min becomes "~2 h", not "~1 h 60
    // min".
    if (r == 12) return fmt::format("~{} h", h + 1);
    return fmt::format("~{} h {} min", h, r * 5);
  }
  return fmt::format("~{} h", RoundedWhole(static_cast<double>(m) / 60));
}

std::string levelItem(Throttle level, const Table& table) {
  const ScanHistory::ETA* eta = Entry(table, level);
  if (eta == nullptr) return label(level);
  return label(level) + " \u00B7 " + compact(eta->seconds);
}

std::string hover(const Table& table, Throttle level) {
  const ScanHistory::ETA* chosen = Entry(table, level);
  // Without an entry for the chosen level the other levels are not shown either, even if they have
  // been measured.
  if (chosen == nullptr) return std::string(kMeasuring);
  std::vector<std::string> parts{compact(chosen->seconds) + " " +
                                 phrase(level)};
  // These two levels serve as comparisons after the chosen one; a level already shown or not
  // measured is skipped.
  for (const Throttle other : {Throttle::p10, Throttle::none}) {
    if (other == level) continue;
    if (const ScanHistory::ETA* eta = Entry(table, other)) {
      parts.push_back(compact(eta->seconds) + " " + phrase(other));
    }
  }
  return "Full scan: " + Joined(parts, ", ");
}

std::string hoverModes(const Tables& tables, Throttle level) {
  const std::string full = hover(tables ? tables->full : std::nullopt, level);
  // Without this test the incremental line would announce a measurement instead of being left out.
  if (!tables || Entry(tables->incremental, level) == nullptr) return full;
  std::string incremental = hover(tables->incremental, level);
  // Must equal the opening of hover()'s text: the replacement goes by length alone, so a new
  // wording there has to be repeated here.
  constexpr std::string_view kFull = "Full scan: ";
  incremental.replace(0, kFull.size(), "Incremental: ");
  return incremental + "\n" + full;
}

std::optional<std::string> modes(std::optional<ScanEvery> every) {
  return modesAt(FrequencyOf(every));
}

std::optional<std::string> modesAt(std::optional<ScanFrequency> frequency) {
  // Checked first, as manual scanning has no background scans to explain. An unset frequency is
  // neither manual nor daily and gets the long text.
  if (Manual(frequency)) return std::nullopt;
  if (Daily(frequency)) {
    return "At this frequency every background scan is a full scan.";
  }
  return "Between full scans, each scan lists only what changed since the "
         "one before. Once a day a full scan measures everything again, "
         "including files that apps keep open, such as logs.";
}

std::string durations(const Typicals& typical, std::optional<ScanEvery> every) {
  return durationsAt(typical, FrequencyOf(every));
}

std::string durationsAt(const Typicals& typical,
                        std::optional<ScanFrequency> frequency) {
  std::vector<std::string> parts;
  if (typical) {
    if (typical->incremental) {
      parts.push_back("Incremental: usually " +
                      typical->incremental->durationH);
    }
    if (typical->full) {
      // "(daily)" tells the full scan apart from the incremental ones between. It is dropped when
      // no incremental duration is known, when scans are manual, or when every scan is full
      // anyway.
      const bool daily =
          typical->incremental && !Manual(frequency) && !Daily(frequency);
      parts.push_back(std::string(daily ? "Full (daily)" : "Full scan") +
                      ": usually " + typical->full->durationH);
    }
  }
  if (parts.empty()) return "Scan time: measuring\u2026";
  return Joined(parts, " \u00B7 ");
}

std::string typical(const std::optional<ScanHistory::Typical>& full) {
  if (!full) return std::string(kMeasuring);
  return "Full scan: usually " + full->durationH;
}

std::string inlineText(const ScanETA& eta,
                       std::optional<std::string_view> phase) {
  // The phase outranks the estimate, which may still hold a value while the index is written. An
  // absent phase never equals it.
  if (phase == kWritingIndex) return "Saving\u2026";
  const std::optional<double> left = eta.seconds();
  if (!left) return "Scanning\u2026";
  return "Scanning\u2026 " + compact(*left);
}

std::string spoken(const ScanETA& eta, std::optional<std::string_view> phase,
                   std::string_view root) {
  const std::string head = "Scanning " + std::string(root);
  if (phase == kWritingIndex) return head + ", saving the index";
  const std::string text = eta.text();
  // When seconds() has a value, text() is a duration, so "left" fits. The other texts are phrases
  // that would not read well with it.
  if (eta.seconds()) return head + ", " + text + " left";
  // Compared letter for letter with what ScanETA::text() returns, so the two must change together.
  if (text == "estimating\u2026") return head + ", estimating time left";
  return head + ", " + text;
}

std::string loaderTitle(std::optional<std::string_view> mode) {
  // An absent or unknown mode reads as a full scan.
  return mode == "incremental" ? "Incremental scan" : "Full scan";
}

std::string loader(const ScanETA& eta) {
  if (eta.seconds()) return eta.text() + " left";
  return eta.text();
}

}  // namespace brevane::kit::ScanText
