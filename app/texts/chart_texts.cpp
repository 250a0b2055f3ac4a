/*
 * Builds the texts from a tree's nodes without keeping any state: callers pass the tree, the
 * fractional generation t and, where age matters, the present time. Stored sizes are in the tree's
 * unit, so they are multiplied by it before being written as bytes. The one size label serves both
 * the description of a node and the summary of a view, so a folder without a size reads the same
 * in both.
 */
#include "app/texts/chart_texts.h"

#include <algorithm>
#include <cmath>

#include "app/chart/change_part.h"
#include "app/chart/instrument.h"
#include "app/forecast/forecast_chart.h"
#include "app/format/format.h"
#include "app/format/rounding.h"
#include "app/format/whole_bytes.h"
#include "app/history/compare_text.h"

namespace brevane::kit::Instrument {
namespace {

bool excluded(const VNode& node) {
  return node.unmeasured && node.facts->why == "excluded";
}

// Negative and NaN sizes read as 0 bytes.
std::string sizeText(double bytes) { return Format::size(wholeBytes(bytes)); }

}  // namespace

// Exclusion is tested first, since an excluded node is unmeasured as well and would otherwise read
// "not measured".
std::string sizeLabel(const VNode& node, double t, double unit) {
  if (excluded(node)) return "excluded";
  if (node.unmeasured) return "not measured";
  return sizeText(unit * sizeAt(node, t));
}

std::string describe(const VTree& tree, std::string_view id, double t,
                     std::optional<int> against, std::optional<DateTime> at,
                     std::optional<std::string_view> label, double now,
                     const Calendar& calendar) {
  const VNode* node = tree.nodes.find(id);
  if (node == nullptr) return "";
  std::string out = node->name + ", " + sizeLabel(*node, t, tree.unit);
  // Without a size there is nothing to compare, share or date, so the text ends here. The label
  // already says "excluded", so that reason is not repeated in brackets.
  if (node->unmeasured) {
    if (node->facts->why && *node->facts->why != "excluded")
      out += " (" + *node->facts->why + ")";
    return out;
  }
  if (against) {
    const double bytes = tree.unit * change(*node, *against, t);
    // The absolute value lets shrinking count like growth, and a NaN change fails the comparison
    // and is left out.
    if (std::abs(bytes) >= kLeastChange) {
      out += ", " + CompareText::since(RoundedWhole(std::trunc(bytes)), at,
                                       label, calendar);
      if (node->unsure.contains(*against)) {
        out += ", " + std::string(CompareText::approximate);
      }
    }
  }
  if (node->xs > 0) {
    // The shared part is capped at the size shown: 5000 shared units in a folder of 1100 read as
    // 1100.
    out += ", " + sizeText(tree.unit * std::min(sizeAt(*node, t), node->xs)) +
           " shared with other folders";
  }
  if (auto age = measuredAge(*node, now)) out += ", " + *age;
  return out;
}

std::optional<std::string> measuredAge(const VNode& node, double now) {
  if (!node.facts->measuredAt) return std::nullopt;
  // NaN on either side reads as no time passed.
  const double elapsed = now - *node.facts->measuredAt;
  // A measurement later than now, as after the clock was set back, also counts as zero.
  return "measured " + ForecastChart::span(elapsed > 0 ? elapsed : 0) + " ago";
}

std::string summary(const VTree& tree, std::string_view focus, double t,
                    std::string_view mode) {
  const VNode* node = tree.nodes.find(focus);
  if (node == nullptr) return "No folder loaded";
  std::string items;
  // Relies on the order of kids: the first four are taken as they stand, without sorting.
  const std::size_t shown = std::min<std::size_t>(node->kids.size(), 4);
  for (std::size_t i = 0; i < shown; ++i) {
    const VNode* kid = tree.nodes.find(node->kids[i]);
    // The remainder is not a folder of its own, so it is not listed.
    if (kid == nullptr || kid->rest) continue;
    if (!items.empty()) items += ", ";
    items += kid->name + " " + sizeLabel(*kid, t, tree.unit);
  }
  std::string title(mode);
  // Plain ASCII arithmetic, independent of the C locale; an empty mode is left as it is.
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') {
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
  }
  return title + " view of " + node->name + ", " +
         sizeLabel(*node, t, tree.unit) + ". Largest: " + items + ".";
}

// Returns identifiers, not display names.
std::vector<std::string> unmeasured(const VTree& tree, std::string_view id) {
  std::vector<std::string> out;
  const VNode* node = tree.nodes.find(id);
  if (node == nullptr) return out;
  for (const auto& kid : node->kids) {
    const VNode* child = tree.nodes.find(kid);
    if (child != nullptr && child->unmeasured) out.push_back(kid);
  }
  return out;
}

}  // namespace brevane::kit::Instrument
