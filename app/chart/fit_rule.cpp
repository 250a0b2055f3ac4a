/*
 * Sums widths and spacing to tell what fits; chipsShown tests each candidate row with visible.
 */
#include "app/chart/fit_rule.h"

#include <vector>

namespace brevane::kit::FitRule {

int visible(std::span<const double> widths, double spacing, double width) {
  double total = 0;
  int count = 0;
  for (double w : widths) {
    if (total + w > width + 0.5) break;
    // The spacing counts only against a following item: two widths of 10 with spacing 5 need 25.
    total += w + spacing;
    ++count;
  }
  return count;
}

int chipsShown(std::span<const double> fixed, std::span<const double> chips,
               const std::function<double(int hidden)>& more, double spacing,
               double width) {
  const int all = static_cast<int>(chips.size());
  std::vector<double> row;
  // Goes from all chips downwards, so the first row that fits shows the most.
  for (int k = all; k >= 0; --k) {
    row.assign(fixed.begin(), fixed.end());
    row.insert(row.end(), chips.begin(), chips.begin() + k);
    if (k < all) row.push_back(more(all - k));
    if (visible(row, spacing, width) == static_cast<int>(row.size())) {
      return k;
    }
  }
  return 0;
}

double ideal(std::span<const double> widths, double spacing) {
  // Without this, size() - 1 would wrap around for an empty row.
  if (widths.empty()) return 0;
  double total = 0;
  for (double w : widths) total += w;
  return total + spacing * static_cast<double>(widths.size() - 1);
}

}  // namespace brevane::kit::FitRule
