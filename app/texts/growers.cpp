/*
 * Picks the largest sure culprits of a growth report and turns them into display texts. top()
 * filters, sorts and cuts the list before GrowerOf formats what is left, so unsure culprits take
 * up no places in the count.
 */
#include "app/texts/growers.h"

#include <algorithm>

#include "app/format/format.h"

namespace brevane::kit::Growers {
namespace {

Grower GrowerOf(const Culprit& c, std::string_view home) {
  Grower g;
  g.delta = Format::signedSize(c.delta, c.approx == true);
  // Without a folder path the label is the name, and detail and path stay empty.
  if (c.kind != "dir" || !c.path) {
    g.name = c.label;
    return g;
  }
  const std::string full = c.path->display();
  g.path = full;
  // The slash keeps a home of "/home/u" from matching "/home/u2"; the home folder itself is not
  // shortened either.
  const std::string prefix = std::string(home) + "/";
  g.detail = full.starts_with(prefix) ? "~" + full.substr(home.size()) : full;
  g.name = c.path->shortDisplay();
  return g;
}

}  // namespace

std::vector<Grower> top(const std::optional<GrowthReport>& report,
                        std::size_t count, std::string_view home) {
  if (!report) return {};
  // Pointers into the report, which outlives this call, so sorting moves no records.
  std::vector<const Culprit*> sure;
  for (const Culprit& c : report->culprits) {
    if (c.unsure != true) sure.push_back(&c);
  }
  std::stable_sort(
      sure.begin(), sure.end(),
      [](const Culprit* a, const Culprit* b) { return a->delta > b->delta; });
  if (sure.size() > count) sure.resize(count);
  std::vector<Grower> out;
  out.reserve(sure.size());
  for (const Culprit* c : sure) out.push_back(GrowerOf(*c, home));
  return out;
}

bool anyApproximate(const std::optional<GrowthReport>& report) {
  return report &&
         std::any_of(report->culprits.begin(), report->culprits.end(),
                     [](const Culprit& c) { return c.unsure == true; });
}

}  // namespace brevane::kit::Growers
