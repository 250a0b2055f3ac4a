/*
 * Turns one node of the drive view into a line of text chosen by its disk role. note() formats the
 * node's last size up front, then the branch for the role builds its sentence from the name, that
 * size and the optional facts; the volume branch takes its capacity from secondary() instead. Both
 * functions send sizes through SizeText, so clamping stays in one place, and nothing is kept
 * between calls.
 */
#include "app/texts/disk_text.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "app/forecast/forecast_chart.h"
#include "app/format/format.h"

namespace brevane::kit::DiskText {
namespace {

// Bytes as a size text; nothing below 0 (nor NaN), and never beyond what
// a byte count holds.
std::string SizeText(double bytes) {
  // Written as a negation because a comparison with NaN is false, so NaN lands here too.
  if (!(bytes > 0)) return Format::size(0);
  // Converting a double of 2^64 or more to uint64 is undefined, so 1e300 becomes the largest
  // count.
  if (bytes >= 0x1p64) {
    return Format::size(std::numeric_limits<std::uint64_t>::max());
  }
  return Format::size(static_cast<std::uint64_t>(std::round(bytes)));
}

std::string Ago(double seconds) {
  return ForecastChart::span(seconds) + " ago";
}

}  // namespace

std::optional<std::string> secondary(const VNode& node) {
  std::string text;
  if (node.facts->volumeName) text = *node.facts->volumeName;
  if (node.facts->volumeCapacity) {
    if (!text.empty()) text += " · ";
    text += SizeText(*node.facts->volumeCapacity);
  }
  // Tests the facts, not the text: a name that is present but empty gives an empty string, not
  // none.
  if (!node.facts->volumeName && !node.facts->volumeCapacity)
    return std::nullopt;
  return text;
}

std::optional<std::string> note(const VNode& node, double unit,
                                std::optional<DateTime> at, DateTime now) {
  if (!node.role) return std::nullopt;
  // The last entry is the size shown: {2e9, 1.5e9} with unit 1 gives 1.5 GB, and an empty list
  // gives 0 B.
  const std::string s = SizeText(unit * (node.a.empty() ? 0 : node.a.back()));
  switch (*node.role) {
    case DiskRole::volume: {
      std::string text = node.name;
      if (const auto second = secondary(node)) {
        if (!text.empty()) text += "  ·  ";
        text += *second;
      }
      return text;
    }
    case DiskRole::root: {
      std::string text = node.name + " " + s;
      if (node.facts->inside)
        text += " · measured on its own, inside " + *node.facts->inside;
      if (node.facts->indexAge) {
        text += " · scanned " + Ago(std::max(*node.facts->indexAge, 0.0));
        if (node.stale) text += " (stale)";
      }
      return text;
    }
    case DiskRole::joiner:
      return node.name + ": the indexed folders inside " +
             node.facts->fullPath.value_or(node.name) + ", " + s;
    case DiskRole::system:
      return "Linux & system " + s +
             ": the system volumes and the drive's own overhead";
    case DiskRole::otherVolume:
      return node.name + " " + s + ": another volume on this drive";
    case DiskRole::indexStore:
      return "Brevane's index " + s;
    case DiskRole::unaccounted: {
      if (node.overcounted) {
        return "Unaccounted: the indexes count more than the drive holds "
               "(older scans); scan again to settle it";
      }
      std::string reasons = "folders the scans can't read, other users' files";
      if (node.facts->snapshots && *node.facts->snapshots >= 1) {
        reasons += ", " + std::to_string(*node.facts->snapshots) +
                   " local snapshot" + (*node.facts->snapshots == 1 ? "" : "s");
      }
      return "Unaccounted " + s + ": space on the drive no index covers (" +
             reasons + ")";
    }
    case DiskRole::free: {
      std::string text = "Free " + s;
      if (at) {
        const double ago = std::chrono::duration<double>(now - *at).count();
        // Negative differences also fall below 60, so a measurement time later than now reads
        // "just now".
        text += " · measured " + (ago < 60 ? "just now" : Ago(ago));
      }
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace brevane::kit::DiskText
