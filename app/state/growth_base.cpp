/*
 * Turns each growth window into its text and back; the reverse lookup compares against the forward
 * one, so the two spellings cannot drift apart.
 */
#include "app/state/growth_base.h"

namespace brevane::model {

std::string_view rawValue(GrowthBase b) {
  switch (b) {
    case GrowthBase::h1:
      return "1h";
    case GrowthBase::h24:
      return "24h";
    case GrowthBase::d7:
      return "7d";
  }
  return "24h";
}

std::optional<GrowthBase> growthBaseFromRaw(std::string_view raw) {
  for (GrowthBase b : {GrowthBase::h1, GrowthBase::h24, GrowthBase::d7}) {
    if (rawValue(b) == raw) return b;
  }
  return std::nullopt;
}

}  // namespace brevane::model
