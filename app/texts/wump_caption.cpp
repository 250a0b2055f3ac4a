/*
 * Computes the fullness at the horizon once and derives both the percentage and the state word
 * from it, behind a prefix that is empty for horizon 0.
 */
#include "app/texts/wump_caption.h"

#include "app/chart/voxel_pig.h"
#include "app/format/rounding.h"

namespace brevane::kit {
namespace {

std::string HorizonPrefix(double hours) {
  if (hours == 0) return "";
  for (const VoxelPig::Horizon& h : VoxelPig::kHorizons) {
    if (h.hours == hours) return "In " + std::string(h.label) + ": ";
  }
  return "In " + std::to_string(RoundedWhole(hours)) + " h: ";
}

std::string StateWord(double full, bool wasFallen) {
  if (VoxelPig::fallen(full, wasFallen)) {
    return full > VoxelPig::kPopAt ? "popping" : "keeled over";
  }
  // These limits meet the unrounded fullness, so 0.799 reads "80 % full, plump".
  if (full >= 0.8) return "fat";
  if (full >= 0.6) return "plump";
  return "lean";
}

}  // namespace

std::string WumpCaption(double now, std::optional<double> etaHours,
                        double hours, bool wasFallen) {
  const double full = VoxelPig::horizonFull(now, etaHours, hours);
  return HorizonPrefix(hours) + std::to_string(RoundedWhole(100 * full)) +
         " % full, " + StateWord(full, wasFallen);
}

}  // namespace brevane::kit
