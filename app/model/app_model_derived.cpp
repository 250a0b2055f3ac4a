// Values the views read that follow from the published state, the growth
// report of the compared window, the fixture helpers and the diagnostic
// line writer.
#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "app/forecast/forecast_chart.h"
#include "app/format/calendar.h"
#include "app/format/format.h"
#include "app/history/compare_text.h"
#include "app/model/app_model.h"
#include "app/texts/scan_text.h"

namespace brevane::model {

namespace {
// A folder child of node with that name, the first in stored order.
const kit::VNode* FolderChild(const kit::VTree& tree, const kit::VNode& node,
                              const std::string& name) {
  // A kid id without a node is skipped, and so is a file of the same name, so the search goes on
  // to a later folder.
  for (const auto& kid : node.kids) {
    const kit::VNode* child = tree.node(kid);
    if (child != nullptr && child->kind == kit::NodeKind::dir &&
        child->name == name) {
      return child;
    }
  }
  return nullptr;
}
}  // namespace

std::optional<kit::GrowthReport> AppModel::growthReport() const {
  // The reports are keyed by the raw value of base(), so choosing another compare stop can switch
  // the report without a new load. A window with no stored report gives nothing.
  const auto it = culprits_.find(std::string(rawValue(base())));
  if (it == culprits_.end()) return std::nullopt;
  return it->second;
}

// The walk starts at the current focus, not at the root, and the focus moves only once every name
// was found. A missing name leaves it where it was.
void AppModel::focusFixture(const std::vector<std::string>& names) {
  if (!tree_) return;
  const kit::VNode* at = tree_->node(focusID_);
  if (at == nullptr) return;
  for (const std::string& name : names) {
    at = FolderChild(*tree_, *at, name);
    if (at == nullptr) return;
  }
  setFocusID(at->id);
}

// Searches depth first and stops at the first node with a growth value, so one deep descendant is
// enough.
bool AppModel::fixtureGrew(const kit::TreeNode& node) {
  if (node.growth) return true;
  return std::any_of(node.children.begin(), node.children.end(), fixtureGrew);
}

// Exact opposite of plotUsable: a scan hides the plot only while there is no tree to draw, and a
// rescan keeps the old one in view.
bool AppModel::showsBigLoader() const { return scan_ && !tree_; }

bool AppModel::plotUsable() const { return !scan_ || tree_; }

std::string AppModel::freeSpaceLine() const {
  if (!avail_ || !capacity_) return "Free space unknown";
  return kit::Format::size(*avail_) + " free of " +
         kit::Format::size(*capacity_);
}

std::string AppModel::statusLine() const {
  const std::optional<kit::ScanHistory::Run> latest =
      scanHistory_ ? scanHistory_->latest() : std::nullopt;
  // Past this check scanHistory_ is known to be set, which the dereference below relies on.
  if (!latest) return freeSpaceLine();
  return freeSpaceLine() + " · " +
         kit::ScanText::lastScan(latest, lastScan_, scanHistory_->last.full,
                                 labelClock(), kit::Calendar());
}

std::optional<std::string> AppModel::badgeWindow() const {
  if (!forecastSeries_) return std::nullopt;
  const std::string_view shown = rawValue(forecastWindow_);
  // A series loaded for another window must not label the one now chosen.
  if (forecastSeries_->window != shown) return std::nullopt;
  // Time is taken from the newest sample, so the result depends on the data and not on when it is
  // asked for. The clock stands in only when there are no samples.
  const double now =
      forecastSeries_->samples.empty()
          ? std::chrono::duration<double>(clock()->now().time_since_epoch())
                .count()
          : forecastSeries_->samples.back().t;
  return kit::ForecastChart::badgeWindow(*forecastSeries_, shown, now);
}

std::optional<kit::StatusText::Tone> AppModel::menuBarBadge() const {
  if (std::optional<std::string> fake =
          surroundings_.env("BREVANE_FAKE_BADGE")) {
    // Any other value falls through to the badge of the real forecast.
    if (*fake == "warn") return kit::StatusText::Tone::warn;
    if (*fake == "critical") return kit::StatusText::Tone::critical;
  }
  return kit::StatusText::badge(forecast_);
}

double AppModel::usedFraction() const {
  return kit::Pig::full(avail_, capacity_);
}

kit::PigWeight AppModel::pigWeight() const {
  return kit::pigWeightOf(avail_, capacity_, forecast_);
}

// Maps the compare stop to one of the fixed growth windows. growthReport uses the result as its
// key, so the two must agree on the raw values.
GrowthBase AppModel::base() const {
  const std::optional<int> index = compareIndex();
  const Stop* compared =
      index && *index >= 0 && *index < static_cast<int>(stops_.size())
          ? &stops_[*index]
          : nullptr;
  std::string label;
  // A base with a 'T' is handled as a point in time and labelled by its age: a stop 5400 s before
  // the clock's now gives 1.5 hours. Without a time in at, the base text itself is used.
  if (compared != nullptr && compared->base &&
      compared->base->find('T') != std::string::npos && compared->at) {
    const double hours =
        std::chrono::duration<double>(clock()->now() - *compared->at).count() /
        3600;
    label = kit::CompareText::chipsBase(hours);
  } else {
    label = kit::CompareText::chipsBase(compared != nullptr ? compared->base
                                                            : std::nullopt);
  }
  // A label that names no growth window falls back to 24 hours, so callers always get a valid one.
  return growthBaseFromRaw(label).value_or(GrowthBase::h24);
}

std::optional<std::string> AppModel::node(
    const std::vector<std::string>& names) const {
  // Unlike focusFixture this starts at the root and changes nothing; an empty list of names gives
  // the root's id.
  if (!tree_) return std::nullopt;
  const kit::VNode* at = tree_->node(tree_->root);
  if (at == nullptr) return std::nullopt;
  for (const std::string& name : names) {
    if (at->kids.empty()) return std::nullopt;
    at = FolderChild(*tree_, *at, name);
    if (at == nullptr) return std::nullopt;
  }
  return at->id;
}

void AppModel::qaLog(const std::string& text) const {
  // Looked up once per process.
  static const bool logging = surroundings_.env("BREVANE_QA_LOG").has_value();
  if (!logging) return;
  // The time comes from the model's clock, so a test with a manual clock logs that clock's time.
  const QString time =
      QDateTime::fromMSecsSinceEpoch(
          std::chrono::duration_cast<std::chrono::milliseconds>(
              clock()->now().time_since_epoch())
              .count())
          .toString("HH:mm:ss.zzz");
  const std::string line =
      "brevane-qa " + time.toStdString() + " " + text + "\n";
  // One write, so lines of several threads never interleave.
  [[maybe_unused]] ssize_t written = ::write(2, line.data(), line.size());
}

}  // namespace brevane::model
