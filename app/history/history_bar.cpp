/*
 * Picks and moves the two markers of the time bar by working on indexes into the full stop list.
 * Moves go through treeStops(), so stops without a tree are stepped over, and a move is written
 * back only if the compared index stays below the shown one. The functions rely on stops being in
 * time order, because they compare indexes where they mean earlier and later.
 */
#include "app/history/history_bar.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brevane::kit {
namespace {

// The tree stop n places from `from` among treeStops; none when `from` is
// not a tree stop or the place falls outside them.
std::optional<int> Stepped(const std::vector<int>& treeStops, int from, int n) {
  const auto it = std::find(treeStops.begin(), treeStops.end(), from);
  if (it == treeStops.end()) return std::nullopt;
  const long place = (it - treeStops.begin()) + static_cast<long>(n);
  if (place < 0 || place >= static_cast<long>(treeStops.size())) {
    return std::nullopt;
  }
  return treeStops[static_cast<std::size_t>(place)];
}

}  // namespace

std::optional<HistoryBar> HistoryBar::initial(std::vector<HistoryStop> stops) {
  // The markers start at 0 only so that the member functions can run on the moved stops; both are
  // set before the bar is returned.
  HistoryBar bar{std::move(stops), 0, 0};
  const std::vector<int> trees = bar.treeStops();
  if (trees.size() < 2) return std::nullopt;
  // Safe to dereference: with two tree stops nowIndex() always finds one.
  const int now = *bar.nowIndex();
  const Time target =
      bar.stops[static_cast<std::size_t>(now)].at - std::chrono::hours(24);
  std::optional<int> best;
  Time::duration bestDistance{};
  for (const int i : trees) {
    if (i >= now) break;
    const Time at = bar.stops[static_cast<std::size_t>(i)].at;
    const Time::duration distance = at > target ? at - target : target - at;
    // Strictly less keeps the first, older stop on a tie: 30 h and 18 h are both 6 h from the
    // target, and 30 h stays.
    if (!best || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  if (!best) return std::nullopt;
  bar.compare = *best;
  bar.showing = now;
  return bar;
}

std::vector<int> HistoryBar::treeStops() const {
  std::vector<int> out;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (stops[i].tree) out.push_back(static_cast<int>(i));
  }
  return out;
}

std::optional<int> HistoryBar::nowIndex() const {
  // Testing before the decrement lets the unsigned index reach 0 without wrapping.
  for (std::size_t i = stops.size(); i-- > 0;) {
    if (stops[i].now) return static_cast<int>(i);
  }
  const std::vector<int> trees = treeStops();
  if (trees.empty()) return std::nullopt;
  return trees.back();
}

bool HistoryBar::showingNow() const { return nowIndex() == showing; }

void HistoryBar::stepShowing(int n) {
  const std::optional<int> to = Stepped(treeStops(), showing, n);
  if (to && *to > compare) showing = *to;
}

void HistoryBar::stepCompare(int n) {
  const std::optional<int> to = Stepped(treeStops(), compare, n);
  if (to && *to < showing) compare = *to;
}

std::optional<int> HistoryBar::nearest(double x,
                                       const std::vector<double>& positions,
                                       bool forShowing) const {
  std::optional<int> best;
  double bestDistance = 0;
  for (const int i : treeStops()) {
    // Tree stops ascend, so once one lies past the end the rest do too.
    if (static_cast<std::size_t>(i) >= positions.size()) break;
    if (forShowing ? i <= compare : i >= showing) continue;
    const double distance =
        std::abs(positions[static_cast<std::size_t>(i)] - x);
    if (!best || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void HistoryBar::backToNow(int wishedCompare) {
  const std::optional<int> now = nowIndex();
  if (!now) return;
  showing = *now;
  std::optional<int> latest;
  for (const int i : treeStops()) {
    if (i >= *now) break;
    if (i == wishedCompare) {
      compare = i;
      return;
    }
    // Remembers the last tree stop passed, the fallback when the wished one is not met before now.
    latest = i;
  }
  if (latest) compare = *latest;
}

}  // namespace brevane::kit
