// The short texts the main window shows about nodes: the hover line, the
// change note beside a changed shape and the breadcrumb bar's items.
#include <cmath>

#include "app/chart/change_part.h"
#include "app/format/format.h"
#include "app/format/rounding.h"
#include "app/history/compare_text.h"
#include "app/model/app_model.h"
#include "app/texts/chart_texts.h"
#include "app/texts/disk_text.h"

namespace brevane::model {

namespace {

// The cast goes through a double, so a fraction of a second in the clock's time is kept.
double DescribeUnixSeconds(kit::Time t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Whole signed bytes of a change, truncated toward zero; clamped to the
// 64-bit range (a NaN reads as 0) instead of an undefined conversion.
std::int64_t DescribeWholeChange(double bytes) {
  // The cut comes first, so the rounding inside has nothing left to round: 1.9 becomes 1 and -1.9
  // becomes -1.
  return kit::RoundedWhole(std::trunc(bytes));
}

}  // namespace

// The root row and rows without a role skip the disk note, as does a row for which DiskText has
// none; they all get the general text.
std::string AppModel::describe(const std::string& id) const {
  if (!tree_) return "";
  const kit::Time now = clock()->now();
  const kit::VNode* node = tree_->node(id);
  if (node != nullptr && node->role && *node->role != kit::DiskRole::root) {
    if (std::optional<std::string> note =
            kit::DiskText::note(*node, tree_->unit, diskAt, now)) {
      return *note;
    }
  }
  // A scan move switches the comparison off even when a stop is selected, so the text loses its
  // change part.
  std::optional<int> against = scanMove_ ? std::nullopt : compareIndex();
  std::optional<kit::Time> at;
  std::optional<std::string_view> label;
  // An index outside the stops leaves time and label empty but is still passed on below. The size
  // is cast to int to keep the comparison signed.
  if (against && *against >= 0 && *against < static_cast<int>(stops_.size())) {
    const Stop& stop = stops_[static_cast<std::size_t>(*against)];
    at = stop.at;
    label = stop.label;
  }
  return kit::Instrument::describe(*tree_, id, t_, against, at, label,
                                   DescribeUnixSeconds(now));
}

std::optional<std::string> AppModel::noteChange(const kit::VNode& node) const {
  if (!tree_) return std::nullopt;
  const double unit = tree_->unit;
  const std::optional<int> against = scanMove_ ? std::nullopt : compareIndex();
  if (against) {
    const double bytes = unit * kit::Instrument::change(node, *against, t_);
    // Written as a negated >= so that a NaN change, for which every comparison is false, gives no
    // note either.
    if (!(std::abs(bytes) >= kit::Instrument::kLeastChange)) {
      return std::nullopt;
    }
    std::optional<kit::Time> at;
    std::optional<std::string_view> label;
    if (*against < static_cast<int>(stops_.size())) {
      const Stop& stop = stops_[static_cast<std::size_t>(*against)];
      at = stop.at;
      label = stop.label;
    }
    std::string text = kit::CompareText::since(DescribeWholeChange(bytes), at,
                                               label, kit::Calendar());
    // The node's unsure set holds stop indexes, so the suffix depends on the stop compared with,
    // not on the node alone.
    if (node.unsure.contains(*against)) {
      text += ", " + std::string(kit::CompareText::approximate);
    }
    return text;
  }
  const double bytes = unit * kit::Instrument::deltaAt(node, t_);
  if (!(std::abs(bytes) >= kit::Instrument::kLeastChange)) return std::nullopt;
  return kit::Format::signedSize(DescribeWholeChange(bytes), false);
}

std::vector<AppModel::CrumbItem> AppModel::crumbItems() const {
  std::vector<CrumbItem> items;
  for (const kit::Breadcrumb& crumb : above_) items.push_back({crumb, false});
  // Returns before any item is marked current: without a focused node the crumbs above the root
  // all stay plain.
  if (!tree_ || tree_->node(focusID_) == nullptr) return items;
  for (const kit::Breadcrumb& crumb : tree_->crumbs(focusID_)) {
    items.push_back({crumb, false});
  }
  if (!items.empty()) items.back().current = true;
  return items;
}

}  // namespace brevane::model
