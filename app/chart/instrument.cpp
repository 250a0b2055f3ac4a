/*
 * Lays out a tree of sizes as one of three charts: stacked rows, rings or nested blocks. partition
 * gives nodes an interval of the root's 0 to 1 span, which flame and rings rescale to the focus,
 * while blocks tiles rectangles with squarify. Each layout returns the ids worth drawing, together
 * with geom and depth, functions that answer for an id later. These functions hold shared tables
 * rather than a reference to the tree. When the tree does not reach the focus, the layout is
 * empty.
 */
#include "app/chart/instrument.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "app/chart/label.h"
#include "app/tree/table_pool.h"

namespace brevane::kit::Instrument {
namespace {

using Number = std::uint32_t;
constexpr double kPi = std::numbers::pi;

// What geom and depth keep of the tree while the layout lives.
struct Kept {
  std::shared_ptr<const IdIndex> index;
  // The tree's own depths, shared.
  SharedList<int> depth;
  int focusDepth = 0;
  std::optional<std::string> hover;

  std::optional<Number> number(std::string_view id) const {
    auto it = index->find(id);
    if (it == index->end()) return std::nullopt;
    return it->second;
  }
  // Negative for nodes above the focus. An unknown id or a node the tree does not reach counts as
  // being at the focus's depth, which gives 0.
  int rel(std::optional<Number> n) const {
    int d = n && depth[*n] >= 0 ? depth[*n] : focusDepth;
    return d - focusDepth;
  }
  bool hovered(std::string_view id) const { return hover && *hover == id; }
};

// geom gives any id the same rectangle without area, so a caller can use this like any other
// layout.
Layout emptyLayout(Mode mode, double top) {
  Layout out;
  out.mode = mode;
  out.geom = [top](std::string_view) { return Patch::rect(0, 0, top, top); };
  out.depth = [](std::string_view) { return 0; };
  return out;
}

// The focus's number when the tree reaches it.
std::optional<Number> focusOf(const VTree& tree, const Options& options) {
  auto n = tree.nodes.number(options.focus);
  if (!n || *n >= tree.links.depth.size() || tree.links.depth[*n] < 0) {
    return std::nullopt;
  }
  return n;
}

std::shared_ptr<Kept> keep(const VTree& tree, const Options& options,
                           Number focus) {
  auto kept = std::make_shared<Kept>();
  kept->index = tree.nodes.index();
  kept->depth = tree.links.depth;
  kept->focusDepth = tree.links.depth[focus];
  kept->hover = options.hover;
  return kept;
}

// Preorder from the focus, dropping a node (and its subtree) whose scaled
// width is under `least`, not descending below rows - 1.
template <class Width>
std::vector<Number> visibleUnder(const VTree& tree, Number focus, int rows,
                                 double least, Width width) {
  std::vector<Number> out;
  std::vector<std::pair<Number, int>> stack{{focus, 0}};
  while (!stack.empty()) {
    auto [n, rel] = stack.back();
    stack.pop_back();
    // The focus is exempt from the width test, so the result holds at least the focus.
    if (n != focus && width(n) < least) continue;
    out.push_back(n);
    // rows includes the focus's own row: with 6 rows, nodes 5 levels below the focus are kept and
    // their children are not visited.
    if (rel + 1 > rows - 1) continue;
    auto kids = tree.links.childrenOf(n);
    // Pushed in reverse, so that the first child is popped first and siblings keep their order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      stack.push_back({*it, rel + 1});
    }
  }
  return out;
}

std::vector<std::string> idsOf(const VTree& tree,
                               const std::vector<Number>& numbers) {
  std::vector<std::string> out;
  out.reserve(numbers.size());
  for (Number n : numbers) out.push_back(tree.nodes[n].id);
  return out;
}

// The focus's share of the root's span. It serves as a divisor, so a width of 0 is replaced by 1.
double focusSpan(const Partition& p, Number focus) {
  double w = p.span[focus].second - p.span[focus].first;
  return w == 0 ? 1 : w;
}

}  // namespace

std::string_view rawValue(Mode mode) {
  switch (mode) {
    case Mode::flame:
      return "flame";
    case Mode::rings:
      return "rings";
    case Mode::blocks:
      return "blocks";
  }
  return "flame";
}

std::optional<Mode> ModeFromRaw(std::string_view raw) {
  // Goes through rawValue, so the names are spelled in one place.
  for (Mode m : {Mode::flame, Mode::rings, Mode::blocks}) {
    if (rawValue(m) == raw) return m;
  }
  return std::nullopt;
}

double sizeAt(std::span<const double> a, double t) {
  if (a.empty()) return 0;
  const double last = static_cast<double>(a.size() - 1);
  // std::clamp would let NaN through, and converting that to an index is undefined, so it becomes
  // 0 first.
  const double x = std::isnan(t) ? 0 : std::clamp(t, 0.0, last);
  const auto i = static_cast<std::size_t>(std::floor(x));
  // At the last stop i and j are the same, which keeps the read inside the list.
  const std::size_t j = std::min(i + 1, a.size() - 1);
  return a[i] + (x - static_cast<double>(i)) * (a[j] - a[i]);
}

double sizeAt(const VNode& node, double t) { return sizeAt(node.a, t); }

double deltaAt(const VNode& node, double t) {
  if (!(t > 0) || node.a.empty()) return 0;
  // The last whole stop strictly before t: t = 2.5 is compared with stop 2, and t = 2 with stop 1.
  // Past the last stop both sizes are the last one, so the change is 0.
  auto k = static_cast<std::size_t>(std::ceil(t) - 1);
  k = std::min(k, node.a.size() - 1);
  return sizeAt(node, t) - node.a[k];
}

Partition partition(const VTree& tree, double t) {
  const std::size_t n = tree.nodes.size();
  Partition p;
  p.span.assign(n, {0.0, 0.0});
  p.has.assign(n, 0);
  // The links need a root and one more start offset than there are nodes. Otherwise the spans stay
  // empty and has stays 0 throughout.
  if (!tree.links.root || tree.links.start.size() != n + 1) return p;
  // Every size at t first, in node order: the nodes lie in that order, so
  // this pass reads memory front to back, where the walk below would jump
  // from node to node (most of the layout's time went there).
  std::vector<double> at_t(n);
  for (Number k = 0; k < n; ++k) at_t[k] = sizeAt(tree.nodes[k].a, t);
  std::vector<double> sizes;
  std::vector<Number> stack{*tree.links.root};
  p.span[*tree.links.root] = {0.0, 1.0};
  // A node is marked before it is pushed, so it is visited once at most, and links that form a
  // cycle cannot keep the walk going.
  p.has[*tree.links.root] = 1;
  while (!stack.empty()) {
    Number at = stack.back();
    stack.pop_back();
    auto kids = tree.links.childrenOf(at);
    if (kids.empty()) continue;
    sizes.clear();
    double total = 0;
    for (Number k : kids) {
      sizes.push_back(at_t[k]);
      total += sizes.back();
    }
    // Dividing by the larger of the two keeps the children inside their parent. A parent of 100
    // over 0 to 1 with children 30 and 50 gives them 0 to 0.3 and 0.3 to 0.8, leaving a gap at the
    // end; children that add up to more than the parent are squeezed to fit.
    const double d = std::max(total, at_t[at]);
    auto [lo, hi] = p.span[at];
    double x = lo;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      if (p.has[kids[i]]) continue;  // a broken tree's second parent
      double w = d > 0 ? (hi - lo) * sizes[i] / d : 0;
      p.span[kids[i]] = {x, x + w};
      p.has[kids[i]] = 1;
      x += w;
      stack.push_back(kids[i]);
    }
  }
  return p;
}

namespace {

// squarify into the caller's buffers, which the blocks layout reuses from
// node to node instead of allocating two lists per folder.
void squarifyInto(std::span<const double> sizes, Rect rect,
                  std::vector<Rect>& out, std::vector<double>& area) {
  const std::size_t n = sizes.size();
  out.resize(n);
  if (n == 0) return;
  double sum = 0;
  for (double s : sizes) sum += s;
  // Negated so that a NaN sum ends here too. Each item then gets an empty rectangle at the corner.
  if (!(sum > 0)) {
    std::fill(out.begin(), out.end(), Rect{rect.x0, rect.x0, rect.y0, rect.y0});
    return;
  }
  const double whole = (rect.x1 - rect.x0) * (rect.y1 - rect.y0);
  area.resize(n);
  // Scales the sizes so that the areas fill the rectangle: sizes 1 and 3 in a 4 by 2 rectangle
  // become 2 and 6.
  for (std::size_t k = 0; k < n; ++k) area[k] = whole * sizes[k] / sum;

  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The worst aspect ratio of a row of sum s whose largest area is most and
  // smallest non-zero area least (the ratio is convex in the area).
  auto worst = [](double s, double most, double least, double e2) {
    if (!(s > 0)) return kInf;
    // A row of sum s along a side e is s / e thick, and an item takes area * e / s of that side,
    // so its aspect ratio is e2 * area / (s * s) or the inverse.
    double r = most > 0 ? e2 * most / (s * s) : 0;
    if (least < kInf) r = std::max(r, s * s / (e2 * least));
    return r;
  };
  Rect free = rect;
  std::size_t i = 0;
  while (i < n) {
    const double w = free.x1 - free.x0;
    const double h = free.y1 - free.y0;
    const double e = std::min(w, h);
    const double e2 = e * e;
    std::size_t end = i + 1;
    double s = area[i];
    double most = area[i];
    double least = area[i] > 0 ? area[i] : kInf;
    // Adds items while the row's worst ratio does not rise. With areas 2 and 6 in a 4 by 2
    // rectangle, the first alone has ratio 2 and both together 8, so the row closes after one
    // item: it takes x from 0 to 1, and the second fills 1 to 4.
    while (end < n) {
      const double a = area[end];
      const double more = std::max(most, a);
      // An area of 0 is left out, as it would make the ratio infinite and close the row.
      const double less = a > 0 ? std::min(least, a) : least;
      if (s > 0 && worst(s + a, more, less, e2) > worst(s, most, least, e2)) {
        break;
      }
      s += a;
      most = more;
      least = less;
      ++end;
    }
    // The row runs along the shorter side, as a column at the left of a wide space or a strip at
    // the top of a tall one. The free space then shrinks by the row's thickness.
    if (h <= w) {
      const double thick = h > 0 ? s / h : 0;
      double y = free.y0;
      for (std::size_t k = i; k < end; ++k) {
        const double hh = s > 0 ? h * area[k] / s : 0;
        out[k] = {free.x0, free.x0 + thick, y, y + hh};
        y += hh;
      }
      free.x0 += thick;
    } else {
      const double thick = w > 0 ? s / w : 0;
      double x = free.x0;
      for (std::size_t k = i; k < end; ++k) {
        const double ww = s > 0 ? w * area[k] / s : 0;
        out[k] = {x, x + ww, free.y0, free.y0 + thick};
        x += ww;
      }
      free.y0 += thick;
    }
    i = end;
  }
}

}  // namespace

std::vector<Rect> squarify(std::span<const double> sizes, Rect rect) {
  std::vector<Rect> out;
  std::vector<double> area;
  squarifyInto(sizes, rect, out, area);
  return out;
}

Layout flame(const VTree& tree, const Options& options) {
  auto focus = focusOf(tree, options);
  if (!focus) return emptyLayout(Mode::flame, options.top);
  // At least one row, so that the height can be divided by it.
  const int rows = std::max(options.rows.value_or(6), 1);
  const double h = (options.H - options.top) / rows;
  auto p = std::make_shared<Partition>(partition(tree, options.t));
  // Shifting by the focus's start and dividing by its width makes it fill the chart. With the
  // focus at 0.2 to 0.6 and W = 1000, a node at 0.3 to 0.4 lies from 250 to 500.
  const double fu0 = p->span[*focus].first;
  const double fspan = focusSpan(*p, *focus);
  const double W = options.W;
  Layout out;
  out.mode = Mode::flame;
  // Nodes narrower than 0.6 are left out with their subtrees, though geom still answers for them.
  out.visible =
      idsOf(tree, visibleUnder(tree, *focus, rows, 0.6, [&](Number n) {
              return W * (p->span[n].second - p->span[n].first) / fspan;
            }));
  auto kept = keep(tree, options, *focus);
  const double top = options.top;
  const double H = options.H;
  out.geom = [=](std::string_view id) {
    auto n = kept->number(id);
    auto [u0, u1] = n ? p->span[*n] : std::pair{0.0, 0.0};
    const int rel = kept->rel(n);
    double x0 = W * (u0 - fu0) / fspan;
    double x1 = W * (u1 - fu0) / fspan;
    // Nodes below the last row lie flat on the bottom edge. Those above the focus have a negative
    // rel and land above top.
    double y0 = H, y1 = H;
    if (rel < rows) {
      y0 = top + h * rel;
      y1 = top + h * (rel + 1);
    }
    if (kept->hovered(id)) return Patch::rect(x0 - 2, x1 + 2, y0 - 2, y1 + 2);
    return Patch::rect(x0, x1, y0, y1);
  };
  out.depth = [kept](std::string_view id) {
    return kept->rel(kept->number(id));
  };
  return out;
}

Layout rings(const VTree& tree, const Options& options) {
  auto focus = focusOf(tree, options);
  if (!focus) return emptyLayout(Mode::rings, options.top);
  // At least two rows, because the focus takes the centre disc and the ring width is divided by
  // rows - 1.
  const int rows = std::max(options.rows.value_or(5), 2);
  const double cx = options.W / 2;
  const double cy = options.top + (options.H - options.top) / 2;
  const double R = std::min(options.H - options.top, options.W) / 2 - 8;
  // The disc takes 0.34 of the radius and the rings share the rest equally: R = 100 with 5 rows
  // gives r0 = 34 and rings 16.5 wide.
  const double r0 = 0.34 * R;
  const double w = (R - r0) / (rows - 1);
  auto p = std::make_shared<Partition>(partition(tree, options.t));
  const double fu0 = p->span[*focus].first;
  const double fspan = focusSpan(*p, *focus);
  auto fraction = [&](Number n) {
    return (p->span[n].second - p->span[n].first) / fspan;
  };
  std::vector<Number> walk = visibleUnder(tree, *focus, rows, 0.0016, fraction);
  // visibleUnder keeps a node of exactly 0.0016 of the circle; this drops it, so that nodes other
  // than the focus need more than that.
  std::erase_if(
      walk, [&](Number n) { return n != *focus && !(fraction(n) > 0.0016); });
  Layout out;
  out.mode = Mode::rings;
  out.visible = idsOf(tree, walk);
  auto kept = keep(tree, options, *focus);
  // The focus spans a full turn from -pi/2, so a quarter of the way through it is angle 0.
  // Positions outside the focus are pinned to its two ends, which leaves nodes beside it with no
  // angle to fill.
  auto angle = [=](double u) {
    const double f = (u - fu0) / fspan;
    return f >= 1 ? 3 * kPi / 2 : -kPi / 2 + 2 * kPi * std::max(f, 0.0);
  };
  out.geom = [=](std::string_view id) {
    auto n = kept->number(id);
    auto [u0, u1] = n ? p->span[*n] : std::pair{0.0, 0.0};
    const int rel = kept->rel(n);
    // The focus is a disc ending 2 short of the first ring. Nodes above it keep radius 0, and
    // nodes past the last ring collapse onto the outer edge.
    double inner = 0, outer = 0;
    if (rel == 0) {
      outer = r0 - 2;
    } else if (rel > 0) {
      if (rel < rows) {
        inner = r0 + w * (rel - 1);
        outer = inner + w;
      } else {
        inner = outer = R;
      }
      if (kept->hovered(id)) outer += 0.06 * R;
    }
    return Patch::wedge(cx, cy, angle(u0), angle(u1), inner, outer);
  };
  out.depth = [kept](std::string_view id) {
    return kept->rel(kept->number(id));
  };
  out.center = Point{cx, cy};
  out.r0 = r0;
  out.R = R;
  return out;
}

namespace {

// The margin around a block's children; kHeader replaces it at the top when the block has room for
// a label.
constexpr double kInset = 3;
constexpr double kHeader = 16;

// The recursive step of the blocks layout, over node numbers.
struct Blocks {
  const VTree& tree;
  double t;
  // Each node's size at t by number, when the layout reads most nodes;
  // else null, and sizes are read where the walk goes.
  const std::vector<double>* size;
  int rows;
  // rects and has are the caller's tables by node number, and a rectangle counts only where has is
  // set.
  std::vector<Rect>& rects;
  std::vector<char>& has;
  std::vector<Number>* order;  // placement order, when wanted
  // Scratch lists by recursion level, reused from folder to folder.
  std::vector<std::vector<Rect>> placed{};
  // One list serves all levels, because sizes and area are used up before the recursion goes
  // deeper. placed is still read between children and so needs a list for each level.
  std::vector<double> sizes{};
  std::vector<double> area{};

  // A node placed twice takes the later rectangle but stays in order once, at its first position.
  void place(Number n, Rect r) {
    if (!has[n]) {
      has[n] = 1;
      if (order != nullptr) order->push_back(n);
    }
    rects[n] = r;
  }

  // Puts everything below parent at the centre of r, for a block with no room inside. A node
  // already at that point is passed over, which also ends the walk if the links form a cycle.
  void collapse(Number parent, const Rect& r) {
    const double cx = (r.x0 + r.x1) / 2;
    const double cy = (r.y0 + r.y1) / 2;
    std::vector<Number> stack(tree.links.childrenOf(parent).rbegin(),
                              tree.links.childrenOf(parent).rend());
    while (!stack.empty()) {
      Number n = stack.back();
      stack.pop_back();
      if (has[n] && rects[n] == Rect{cx, cx, cy, cy}) continue;
      place(n, {cx, cx, cy, cy});
      auto kids = tree.links.childrenOf(n);
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
  }

  void lay(Number n, int b, Rect r, std::size_t level = 0) {
    place(n, r);
    auto kids = tree.links.childrenOf(n);
    // b counts levels from the focus and is negative above it. Children are laid out up to two
    // levels past the last visible row: with 4 rows the visible ones end at level 3 and the placed
    // ones at 5.
    if (kids.empty() || b + 1 >= rows + 2) return;
    const double w = r.x1 - r.x0;
    const double h = r.y1 - r.y0;
    // The band for the label atop any block wide enough to take one.
    const double top =
        b >= 0 && w >= leastLabelledWidth && h > 36 ? kHeader : kInset;
    Rect inner{r.x0 + kInset, r.x1 - kInset, r.y0 + top, r.y1 - kInset};
    // The margins use up a block 6 wide or less, so its children have nowhere to go.
    if (inner.x1 <= inner.x0 || inner.y1 <= inner.y0) {
      collapse(n, r);
      return;
    }
    sizes.clear();
    for (Number k : kids) {
      sizes.push_back(size != nullptr ? (*size)[k]
                                      : sizeAt(tree.nodes[k].a, t));
    }
    if (placed.size() <= level) placed.resize(level + 1);
    squarifyInto(sizes, inner, placed[level], area);
    // The recursion can resize placed and move its lists, so the list is looked up by level at
    // each turn and the rectangle passed by value.
    for (std::size_t i = 0; i < kids.size(); ++i) {
      lay(kids[i], b + 1, placed[level][i], level + 1);
    }
  }
};

}  // namespace

Layout blocks(const VTree& tree, const Options& options) {
  auto focus = focusOf(tree, options);
  if (!focus || !tree.links.root) {
    return emptyLayout(Mode::blocks, options.top);
  }
  const int rows = std::max(options.rows.value_or(4), 1);
  const std::size_t n = tree.nodes.size();
  const int focusDepth = tree.links.depth[*focus];
  const Rect view{0, options.W, options.top, options.H};

  auto focusRects = pooledTable<Rect>(n, Rect{});
  auto inFocus = pooledTable<char>(n, 0);
  std::vector<Number> placed;
  // Below the root the whole tree is laid out too, which reads most
  // sizes: read them front to back once rather than node by node.
  std::shared_ptr<std::vector<double>> size;
  if (*focus != *tree.links.root) {
    size = pooledTable<double>(n, 0.0);
    for (Number k = 0; k < n; ++k) {
      (*size)[k] = sizeAt(tree.nodes[k].a, options.t);
    }
  }
  // The focus is level 0 and takes the whole view; placed records the order in which the visible
  // ids are listed.
  Blocks{tree, options.t, size.get(), rows, *focusRects, *inFocus, &placed}.lay(
      *focus, 0, view);
  // The whole tree from the root; at the root it is the focus layout.
  auto wholeRects = focusRects;
  auto inWholeRects = inFocus;
  if (*focus != *tree.links.root) {
    wholeRects = pooledTable<Rect>(n, Rect{});
    inWholeRects = pooledTable<char>(n, 0);
    // Starting at minus the focus's depth puts the focus at level 0 here too, so the depth limit
    // matches that of the first layout.
    Blocks{tree,        options.t,     size.get(), rows,
           *wholeRects, *inWholeRects, nullptr}
        .lay(*tree.links.root, -focusDepth, view);
  }
  if (!(*inWholeRects)[*focus]) return emptyLayout(Mode::blocks, options.top);
  const Rect F = (*wholeRects)[*focus];

  // The factors that stretch the focus's rectangle in the whole tree to the full view. The small
  // lower bound avoids dividing by zero when it has no area.
  const double sx = options.W / std::max(F.x1 - F.x0, 0.000001);
  const double sy = (options.H - options.top) / std::max(F.y1 - F.y0, 0.000001);
  Layout out;
  out.mode = Mode::blocks;
  for (Number k : placed) {
    const Rect& r = (*focusRects)[k];
    // Nodes past the last row or with an area under 6 have a rectangle for geom but are not
    // listed.
    if (tree.links.depth[k] - focusDepth < rows &&
        (r.x1 - r.x0) * (r.y1 - r.y0) >= 6) {
      out.visible.push_back(tree.nodes[k].id);
    }
  }
  auto kept = keep(tree, options, *focus);
  const double top = options.top;
  out.geom = [=](std::string_view id) {
    auto k = kept->number(id);
    Rect r{0, 0, top, top};
    // Nodes under the focus come from its own layout. Others come from the whole tree, stretched
    // as if the focus filled the view: with W = 1000 and the focus at x 200 to 600, a neighbour at
    // 600 to 800 lands at 1000 to 1500, outside the chart. A node in neither gets an empty
    // rectangle at top.
    if (k && (*inFocus)[*k]) {
      r = (*focusRects)[*k];
    } else if (k && (*inWholeRects)[*k]) {
      const Rect& x = (*wholeRects)[*k];
      r = {sx * (x.x0 - F.x0), sx * (x.x1 - F.x0), top + sy * (x.y0 - F.y0),
           top + sy * (x.y1 - F.y0)};
    }
    if (kept->hovered(id))
      return Patch::rect(r.x0 - 2, r.x1 + 2, r.y0 - 2, r.y1 + 2);
    return Patch::rect(r.x0, r.x1, r.y0, r.y1);
  };
  out.depth = [kept](std::string_view id) {
    return kept->rel(kept->number(id));
  };
  return out;
}

Layout layout(Mode mode, const VTree& tree, const Options& options) {
  switch (mode) {
    case Mode::flame:
      return flame(tree, options);
    case Mode::rings:
      return rings(tree, options);
    case Mode::blocks:
      return blocks(tree, options);
  }
  // A value outside the enum is drawn as flame, the same fallback rawValue uses.
  return flame(tree, options);
}

}  // namespace brevane::kit::Instrument
