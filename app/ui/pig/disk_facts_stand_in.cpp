/*
 * Derives the tray's fatness, badge and free-space text from one DiskFacts value, keeping no state
 * between calls.
 */
#include "app/ui/pig/disk_facts_stand_in.h"

#include "app/chart/pig.h"
#include "app/format/format.h"
#include "app/texts/status_text.h"

namespace brevane::ui {

double DisplayFatness(const DiskFacts& facts) {
  return kit::targetFatness(
      kit::Pig::full(facts.avail, facts.capacity),
      kit::pigWeightOf(facts.avail, facts.capacity, facts.forecast));
}

std::optional<Badge> MenuBarBadge(const DiskFacts& facts,
                                  const kit::EnvLookup& env) {
  // The override is looked up first, so it wins over any forecast; a value other than these two
  // falls through to the forecast's badge.
  if (auto fake = env("BREVANE_FAKE_BADGE")) {
    if (*fake == "warn") return Badge::warn;
    if (*fake == "critical") return Badge::critical;
  }
  const std::optional<kit::StatusText::Tone> tone =
      kit::StatusText::badge(facts.forecast);
  if (tone == kit::StatusText::Tone::critical) return Badge::critical;
  if (tone == kit::StatusText::Tone::warn) return Badge::warn;
  return std::nullopt;
}

std::string FreeSpaceLine(const DiskFacts& facts) {
  // This tests for presence, not for zero: a known 0 is still printed as a size.
  if (!facts.avail || !facts.capacity) return "Free space unknown";
  return kit::Format::size(*facts.avail) + " free of " +
         kit::Format::size(*facts.capacity);
}

}  // namespace brevane::ui
