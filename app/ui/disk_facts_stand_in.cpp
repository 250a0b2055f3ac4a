/*
 * Turns the disk's numbers and the growth forecast into the pig's fatness, its badge and the texts
 * about free space. The functions keep no state: they work from the DiskFacts passed in and, for
 * the badge, an environment lookup. Absent values lead to a fallback text or to no result.
 */
#include "ui/disk_facts_stand_in.h"

#include <fmt/format.h>

#include <cmath>

#include "kit/format.h"
#include "kit/pig.h"

namespace brevane::ui {

double DisplayFatness(const DiskFacts& facts) {
  const double fat =
      kit::Pig::fatness(kit::Pig::full(facts.avail, facts.capacity));
  if (kit::pigWeightOf(facts.avail, facts.capacity, facts.forecast) ==
      kit::PigWeight::popping) {
    return std::max(fat, kit::Pig::fatness(0.96));
  }
  return fat;
}

std::optional<Badge> MenuBarBadge(const DiskFacts& facts,
                                  const kit::EnvLookup& env) {
  if (auto fake = env("BREVANE_FAKE_BADGE")) {
    if (*fake == "warn") return Badge::warn;
    if (*fake == "critical") return Badge::critical;
  }
  const auto& f = facts.forecast;
  if (!f) return std::nullopt;
  // A free size of 0 counts only with at least one sample. An absent avail does not equal 0 and
  // falls through to the severity.
  if (f->samples.value_or(0) > 0 && f->avail == std::uint64_t{0})
    return Badge::critical;
  const std::int64_t severity = f->severity.value_or(0);
  if (severity > 2) return Badge::critical;
  if (severity == 2) return Badge::warn;
  return std::nullopt;
}

std::string FreeSpaceLine(const DiskFacts& facts) {
  if (!facts.avail || !facts.capacity) return "Free space unknown";
  return kit::Format::size(*facts.avail) + " free of " +
         kit::Format::size(*facts.capacity);
}

std::optional<std::string> MenuBarText(const std::string& style,
                                       const DiskFacts& facts) {
  if (style == "free") {
    if (!facts.avail) return std::nullopt;
    return kit::Format::compact(*facts.avail);
  }
  if (style != "timeToFull") return std::nullopt;
  const auto& f = facts.forecast;
  if (!f || f->samples.value_or(0) < 1) return std::nullopt;
  if (f->avail == std::uint64_t{0}) return "full";
  if (!f->primaryWindow || f->primaryWindow->empty()) return std::nullopt;
  // An absent filling flag counts as not filling, as does a missing or infinite time.
  if (f->filling != true || !f->etaFullS || !std::isfinite(*f->etaFullS))
    return "not filling";
  // The limits apply to the rounded hours: 1700 s rounds to 0 and gives "<1h", 1800 s rounds to 1
  // and gives "1h". 84600 s is 23.5 h, which rounds to 24 and so is shown in days, as "1d".
  const double h = std::round(*f->etaFullS / 3600);
  if (h < 1) return "<1h";
  if (h < 24) return fmt::format("{:.0f}h", h);
  return fmt::format("{:.0f}d", std::round(*f->etaFullS / 86400));
}

}  // namespace brevane::ui
