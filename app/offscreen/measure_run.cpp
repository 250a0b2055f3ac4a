/*
 * Times the chart's layout and rendering without a window and prints one line of percentiles.
 * measure zooms in and out through the fixture's folders, while measureTransition steps through
 * the animation between two trees. Both build a model, let TimedChart do an untimed first render,
 * then take three clock readings per step: before the change, after the layout and after the
 * pixels are copied. Samples collects the two durations and must be sorted before percentile reads
 * it.
 */
#include "app/offscreen/measure_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/entry/command_line_arguments.h"
#include "app/model/app_model.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/transition_frames.h"
#include "app/transition/scan_transition.h"
#include "app/ui/chart/instrument_view.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/theme.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::value;
using Steady = std::chrono::steady_clock;
namespace ScanTransition = kit::ScanTransition;

constexpr QSize kCanvas(1200, 700);

// Dividing nanoseconds keeps the fraction that a cast to whole milliseconds would drop: 1,500,000
// ns gives 1.5.
double Ms(Steady::duration d) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) /
         1e6;
}

// The chart as the timing runs draw it, with a buffer for its pixels sized
// by the untimed first render.
class TimedChart {
 public:
  // warmUp must succeed before renderAndCopy is called, since until then the buffer is empty and
  // any real image counts as too large.
  explicit TimedChart(model::AppModel& m) : view_(m, false) {}

  Status warmUp() {
    const QImage image = RenderUnshown(view_, kCanvas, 1, Theme::background());
    if (image.isNull()) return Fail("rendering unavailable");
    pixels_.resize(static_cast<std::size_t>(image.sizeInBytes()));
    return {};
  }

  // Renders and copies the pixels; the bytes copied.
  Result<std::size_t> renderAndCopy() {
    const QImage image = RenderImage(view_, 1, Theme::background());
    const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
    // The size test keeps the copy below inside the buffer, which is not grown here, so that no
    // allocation enters the timing.
    if (image.isNull() || bytes > pixels_.size())
      return Fail("rendering unavailable");
    std::memcpy(pixels_.data(), image.constBits(), bytes);
    return bytes;
  }

 private:
  InstrumentView view_;
  std::vector<unsigned char> pixels_;
};

// A layout from empty caches at the canvas size.
void LayOut(model::AppModel& m) {
  // Without this, a step could reuse an earlier layout, and the samples would mix cached and full
  // work.
  m.clearLayoutCache();
  (void)m.frame(QSizeF(kCanvas), m.clock()->monotonic());
}

// alone is the time up to the end of the layout, and total adds the render and copy. The two lists
// are sorted separately, so afterwards equal indexes no longer belong to the same step.
struct Samples {
  std::vector<double> alone, total;
  void sort() {
    std::sort(alone.begin(), alone.end());
    std::sort(total.begin(), total.end());
  }
};

// The focused folder's child to zoom into: a folder with children, the
// largest now (the first of equals).
std::optional<std::string> LargestFolderBelow(const kit::VTree& tree,
                                              const std::string& id) {
  const kit::VNode* node = tree.nodes.find(id);
  if (node == nullptr) return std::nullopt;
  std::optional<std::string> best;
  double bestSize = 0;
  for (const auto& kid : node->kids) {
    const kit::VNode* k = tree.nodes.find(kid);
    if (k == nullptr || k->kind != kit::NodeKind::dir || k->kids.empty())
      continue;
    const double size = k->a.empty() ? 0 : k->a.back();
    // The first candidate is taken even at size 0, and after that only a strictly larger one
    // replaces it: of 5, 9 and 9, the second wins.
    if (!best || size > bestSize) {
      best = kid;
      bestSize = size;
    }
  }
  return best;
}

// The fixture's tree without its largest folder's largest folder, their
// sizes lowered by what it held.
kit::TreeNode WithoutLargestGrandchild(kit::TreeNode root) {
  // Returns a pointer into the vector it is given, or null when that holds no folder; in either
  // null case below the tree comes back unchanged.
  const auto largestDir = [](std::vector<kit::TreeNode>& kids) {
    kit::TreeNode* best = nullptr;
    for (kit::TreeNode& k : kids) {
      if (k.kind == kit::NodeKind::dir &&
          (best == nullptr || k.alloc > best->alloc))
        best = &k;
    }
    return best;
  };
  kit::TreeNode* child = largestDir(root.children);
  if (child == nullptr) return root;
  kit::TreeNode* grandchild = largestDir(child->children);
  if (grandchild == nullptr) return root;
  // Copied before the erase, which leaves grandchild pointing at another element or past the end.
  // With a root of 100, a child of 60 and a grandchild of 25, the root becomes 75 and the child
  // 35. In a tree that passed validation neither subtraction can wrap, as a child never exceeds
  // its parent.
  const std::uint64_t gone = grandchild->alloc;
  child->children.erase(child->children.begin() +
                        (grandchild - child->children.data()));
  child->alloc -= gone;
  root.alloc -= gone;
  return root;
}

std::string_view KindName(ScanTransition::Kind kind) {
  // There is no default case, so a compiler that warns about unhandled enumerators will point here
  // when a kind is added.
  switch (kind) {
    case ScanTransition::Kind::kept:
      return "kept";
    case ScanTransition::Kind::newItem:
      return "new";
    case ScanTransition::Kind::moved:
      return "moved";
    case ScanTransition::Kind::deleted:
      return "deleted";
    case ScanTransition::Kind::movedAway:
      return "movedAway";
  }
  return "";
}

// "deleted 3, kept 40, new 2": the kinds present, by name.
std::string KindCounts(const ScanTransition::Kinds& kinds) {
  // The map's order makes the text alphabetical and thus the same from run to run. Its keys may be
  // views because KindName returns string literals.
  std::map<std::string_view, std::size_t> counts;
  for (const auto& entry : kinds) ++counts[KindName(entry.second)];
  std::string text;
  for (const auto& [name, n] : counts) {
    if (!text.empty()) text += ", ";
    text += std::string(name) + " " + std::to_string(n);
  }
  return text;
}

}  // namespace

// Expects ascending input and picks the nearest sample without interpolating. For 10 samples, p
// 0.5 gives 4.5, which rounds to index 5. For 50 samples, p 0.99 gives 48.51 and so index 49, the
// last, which makes p99 equal to the maximum. An empty list gives 0.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const std::size_t last = sorted.size() - 1;
  const auto at =
      static_cast<std::size_t>(std::lround(p * static_cast<double>(last)));
  return sorted[std::min(at, last)];
}

Status measure(const Fixture& fixture, int steps, const StepWatch& watch) {
  // 1.
  std::unique_ptr<model::AppModel> m = model(fixture, {});
  // A model without a tree is not an error: nothing is measured or printed.
  if (!m->tree()) return {};
  // 2.
  m->lastSize = QSizeF(kCanvas);
  TimedChart chart(*m);
  if (Status ok = chart.warmUp(); !ok) return ok;
  // 3.
  const int count = std::max(steps, 1);
  const std::string rootID = m->tree()->root;
  int depth = 0;
  int withPixels = 0;
  Samples samples;
  for (int i = 0; i < count; ++i) {
    // After three zooms in a row, or when the focused folder has no child folder with children,
    // the step goes back to the root and depth starts again at 0. The choice is made before t0, so
    // the search is not timed.
    const std::optional<std::string> target =
        depth > 2 ? std::nullopt : LargestFolderBelow(*m->tree(), m->focusID());
    const Steady::time_point t0 = Steady::now();
    if (target) {
      m->setFocusID(*target);
      ++depth;
    } else {
      m->setFocusID(rootID);
      depth = 0;
    }
    LayOut(*m);
    const Steady::time_point t1 = Steady::now();
    Result<std::size_t> bytes = chart.renderAndCopy();
    if (!bytes) return std::unexpected(bytes.error());
    // Adds 1 when any bytes were copied. A failed render has already returned, which is why the
    // printed number of rendered steps is simply count.
    withPixels += *bytes > 0;
    const Steady::time_point t2 = Steady::now();
    samples.alone.push_back(Ms(t1 - t0));
    samples.total.push_back(Ms(t2 - t0));
    // Called after t2, so the watcher's own time stays out of the samples.
    if (watch) watch(*m);
  }
  // 4, 5.
  samples.sort();
  std::printf(
      "measure: %d zoom steps, %d rendered (%d with pixel data); "
      "layout+render p50 %.1f ms, p99 %.1f ms, max %.1f ms (after one "
      "untimed warm-up render); layout alone p50 %.2f ms, p99 %.2f ms; "
      "nodes %zu\n",
      count, count, withPixels, percentile(samples.total, 0.5),
      percentile(samples.total, 0.99), samples.total.back(),
      percentile(samples.alone, 0.5), percentile(samples.alone, 0.99),
      m->tree()->nodes.size());
  std::fflush(stdout);
  return {};
}

Status measureTransition(const Fixture& fixture, const Args& args, int frames,
                         const StepWatch& watch) {
  // 1.
  std::unique_ptr<model::AppModel> m = model(fixture, args);
  if (!m->tree()) return {};
  // 2.
  Result<kit::VTree> next = [&]() -> Result<kit::VTree> {
    // A tree named by --after is the second state. Otherwise one is derived from the fixture by
    // removing a folder, so there is a change to play even with a single document.
    if (const std::optional<std::string> after = value(args, "--after"))
      return checkedTree(*after);
    const std::vector<kit::TreeNode> one{
        WithoutLargestGrandchild(fixture.node)};
    return kit::VTree::serve(one);
  }();
  if (!next) return std::unexpected(next.error());
  // 3.
  m->lastSize = QSizeF(kCanvas);
  Result<std::pair<kit::VTree, kit::VTree>> trees =
      fineFills(*m->tree(), std::move(*next), args, false);
  if (!trees) return std::unexpected(trees.error());
  // 4.
  m->playScanChange(trees->first, std::move(trees->second), std::nullopt,
                    m->clock()->monotonic(), false);
  // Without a move there are no frames to time, so this ends as a success, and the loop below can
  // rely on scanMove holding a value.
  if (!m->scanMove()) {
    std::printf("measure-transition: nothing changed\n");
    std::fflush(stdout);
    return {};
  }
  // 5.
  TimedChart chart(*m);
  if (Status ok = chart.warmUp(); !ok) return ok;
  // 6.
  const int count = std::max(frames, 1);
  Samples samples;
  for (int i = 0; i < count; ++i) {
    // Spreads the frames evenly over two seconds, both ends included: 5 frames fall at 0, 0.5, 1,
    // 1.5 and 2. The lower limit of 1 avoids dividing by zero for a single frame, which falls at
    // 0.
    const double elapsed = 2.0 * i / std::max(frames - 1, 1);
    model::ScanMove move = *m->scanMove();
    // Moving the start back by elapsed puts the move that far along on the model's clock without
    // any waiting. This is done before t0, so copying the move is not timed.
    move.start = m->clock()->monotonic() -
                 std::chrono::duration_cast<model::Clock::Duration>(
                     std::chrono::duration<double>(elapsed));
    m->setScanMove(std::move(move));
    const Steady::time_point t0 = Steady::now();
    m->setT(ScanTransition::progress(elapsed, false).t);
    LayOut(*m);
    const Steady::time_point t1 = Steady::now();
    if (Result<std::size_t> bytes = chart.renderAndCopy(); !bytes)
      return std::unexpected(bytes.error());
    const Steady::time_point t2 = Steady::now();
    samples.alone.push_back(Ms(t1 - t0));
    samples.total.push_back(Ms(t2 - t0));
    if (watch) watch(*m);
  }
  // 7.
  samples.sort();
  // While the move plays the combined tree is the model's tree.
  const ScanTransition::Combined& combined = m->scanMove()->combined;
  // The 2.0 printed here repeats the span used for elapsed, so the two must change together.
  // total.back() is the maximum because the samples are sorted by now.
  std::printf(
      "measure-transition: %d frames over %.1f s; frame+render p50 %.1f ms, "
      "p99 %.1f ms, max %.1f ms; frame alone p50 %.2f ms, p99 %.2f ms; "
      "combined nodes %zu (indexed dirs %llu) %s\n",
      count, 2.0, percentile(samples.total, 0.5),
      percentile(samples.total, 0.99), samples.total.back(),
      percentile(samples.alone, 0.5), percentile(samples.alone, 0.99),
      m->tree()->nodes.size(),
      static_cast<unsigned long long>(fixture.node.dirs.value_or(0)),
      KindCounts(combined.kind).c_str());
  std::fflush(stdout);
  return {};
}

}  // namespace brevane::ui::Offscreen
