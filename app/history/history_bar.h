// The time bar's state: every stop in time order, the stop whose tree is
// shown and the earlier stop it is compared with, with the rules for
// choosing and moving them. The shown stop always stays after the
// compared one, and both are always stops with a tree; a move that would
// break either leaves the bar unchanged.
#pragma once

#include <optional>
#include <vector>

#include "app/history/stops_doc.h"

namespace brevane::kit {

struct HistoryBar {
  std::vector<HistoryStop> stops;
  int compare = 0;  // index into stops
  int showing = 0;  // index into stops

  // Shows the now stop, compared with the earlier tree stop nearest to a
  // day before it (the older on a tie). None with fewer than two tree
  // stops or no tree stop before now.
  static std::optional<HistoryBar> initial(std::vector<HistoryStop> stops);

  // Indexes of the stops with a tree, ascending.
  std::vector<int> treeStops() const;
  // The last stop marked now, else the last tree stop.
  std::optional<int> nowIndex() const;
  bool showingNow() const;

  // Moves the shown (or compared) stop by n tree stops.
  void stepShowing(int n);
  void stepCompare(int n);
  // The tree stop nearest to bar position x that the shown stop (or the
  // compared one) may move to; the lower index wins a tie. positions holds
  // one position per stop; stops beyond its end are not candidates.
  std::optional<int> nearest(double x, const std::vector<double>& positions,
                             bool forShowing) const;
  // Shows the now stop again, compared with wishedCompare when that is a
  // tree stop before now, else with the latest tree stop before now.
  void backToNow(int wishedCompare);

  friend bool operator==(const HistoryBar&, const HistoryBar&) = default;
};

}  // namespace brevane::kit
