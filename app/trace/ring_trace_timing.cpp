// The ring trace's timing: the segments of a half-finished zoom rendered
// as drawn (true arcs), as the old 16-point outlines and settled.
#include <fmt/format.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstring>

#include "app/chart/patch.h"
#include "app/trace/ring_trace.h"
#include "app/ui/chart/plot.h"

namespace brevane::ui::RingTrace {
namespace {

using Instant = model::Clock::Instant;

}  // namespace

double render(const std::vector<QPainterPath>& paths, QSize size,
              std::vector<uchar>& pixels) {
  // The time takes in making the image, the painting and the copy out, so calls of one size differ
  // only by their paths.
  const auto start = std::chrono::steady_clock::now();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter's block ends before the pixels are read, since painting is finished only when
    // the painter is gone.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::gray);
    for (QPainterPath path : paths) {
      path.setFillRule(Qt::WindingFill);
      painter.drawPath(path);
    }
  }
  // Copies no more than the smaller of the two holds, so a short buffer cuts the picture off and
  // isn't overrun.
  const std::size_t bytes = std::min<std::size_t>(
      pixels.size(), static_cast<std::size_t>(image.sizeInBytes()));
  std::memcpy(pixels.data(), image.constBits(), bytes);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

namespace {

// The largest child folder of the focus that has children of its own.
std::optional<std::string> ZoomTarget(const kit::VTree& tree,
                                      const kit::VNode& focus) {
  std::optional<std::string> best;
  double largest = 0;
  for (const auto& kid : focus.kids) {
    const kit::VNode* node = tree.node(kid);
    if (node == nullptr || node->kids.empty()) continue;
    const double size = node->a.empty() ? 0 : node->a[node->a.size() - 1];
    // The first candidate is taken even at size 0; after that only a strictly larger one replaces
    // it, so a tie keeps the earlier child.
    if (!best || size > largest) {
      best = kid;
      largest = size;
    }
  }
  return best;
}

}  // namespace

bool timing(const Fixture& fixture, QSizeF size) {
  std::unique_ptr<model::AppModel> m = model(fixture, size);
  const kit::VNode* focus = m->tree() ? m->tree()->node(m->focusID()) : nullptr;
  if (focus == nullptr) {
    fmt::print(stdout, "trace-rings timing: FAIL, no tree\n");
    return false;
  }
  const std::optional<std::string> target = ZoomTarget(*m->tree(), *focus);
  if (!target) {
    fmt::print(stdout, "trace-rings timing: FAIL, no folder to zoom into\n");
    return false;
  }
  // A copy, because the focus moves in the rounds below and the odd ones need the way back.
  const std::string home = m->focusID();
  const QSize pixels = size.toSize();
  // Four bytes a pixel, as in the image format of `render`. The width is widened first so that the
  // product isn't computed as an int.
  std::vector<uchar> buffer(static_cast<std::size_t>(pixels.width()) *
                            pixels.height() * 4);
  render({}, pixels, buffer);  // warms the renderer

  const auto at = [&](Instant base, double seconds) {
    return base + std::chrono::duration_cast<model::Clock::Duration>(
                      std::chrono::duration<double>(seconds));
  };
  std::vector<double> drawn, old, still;
  int arcs = 0;
  int items = 0;
  for (int i = 0; i < 20; ++i) {
    m->setTransition(std::nullopt);
    // Even rounds zoom in and odd ones go back, so the focus changes each time, also after a round
    // that was skipped.
    const std::string to = i % 2 == 0 ? *target : home;
    m->morph(0.22, false, [&] { m->setFocusID(to); });
    const Instant now = m->clock()->monotonic();
    // Nothing waits here: the frame is asked for at a chosen instant. 0.11 s is half of the 0.22 s
    // morph.
    const std::optional<model::DrawFrame> mid = m->frame(size, at(now, 0.11));
    // A skipped round adds no sample. If none is left, the percentiles print as 0.
    if (!mid) continue;
    // 60 s is far past the end of the morph, so this is the picture at rest.
    const std::optional<model::DrawFrame> settled = m->frame(size, at(now, 60));
    if (!settled) continue;
    // Set anew in each measured round, so the printed counts are those of the last one.
    arcs = 0;
    items = static_cast<int>(mid->items.size());
    std::vector<QPainterPath> asDrawn, outlines, rest;
    for (const model::DrawItem& item : mid->items) {
      if (item.shape) ++arcs;
      asDrawn.push_back(drawnPath(item));
      outlines.push_back(
          Plot::path(kit::Instrument::outline(item.patch, 16, 0, 1)));
    }
    for (const model::DrawItem& item : settled->items) {
      rest.push_back(Plot::exactPath(item.patch));
    }
    drawn.push_back(render(asDrawn, pixels, buffer));
    old.push_back(render(outlines, pixels, buffer));
    still.push_back(render(rest, pixels, buffer));
  }
  fmt::print(stdout,
             "trace-rings timing {:.0f}×{:.0f}: mid-zoom as drawn ({} of {} "
             "segments true arcs) p50 {:.1f} ms, p99 {:.1f} ms; the old "
             "16-point outlines p50 {:.1f} ms, p99 {:.1f} ms; settled p50 "
             "{:.1f} ms, p99 {:.1f} ms\n",
             size.width(), size.height(), arcs, items, percentile(drawn, 0.5),
             percentile(drawn, 0.99), percentile(old, 0.5),
             percentile(old, 0.99), percentile(still, 0.5),
             percentile(still, 0.99));
  // The times are only reported: slow rendering doesn't fail the trace, only a missing tree or
  // target does.
  return true;
}

}  // namespace brevane::ui::RingTrace
