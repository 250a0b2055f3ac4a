// What the ring and hover traces spend their time on, on the default
// fixture (argument 0) and on the fixture BREVANE_TRACE_FIXTURE names
// (argument 1), such as the 20,000 nodes of `brevane query fixture --rings
// 8 --min-fraction 0`: a ring frame during a hover morph and a hit test
// (the sweeps' step), the settled and mid-zoom renders at 2800 × 1800 (the
// timing check's), and a hover sample at 1400 × 900.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/offscreen/offscreen_model.h"
#include "app/trace/hover_trace.h"
#include "app/trace/ring_trace.h"
#include "app/ui/chart/plot.h"

namespace brevane::ui {
namespace {

using std::chrono::milliseconds;

std::optional<Fixture> Load(benchmark::State& state) {
  const char* path = BREVANE_DEFAULT_FIXTURE;
  if (state.range(0) == 1) path = std::getenv("BREVANE_TRACE_FIXTURE");
  if (path == nullptr) {
    state.SkipWithError("BREVANE_TRACE_FIXTURE names no fixture");
    return std::nullopt;
  }
  Result<Fixture> fixture = Fixture::read(path);
  if (!fixture) {
    state.SkipWithError(fixture.error().message().c_str());
    return std::nullopt;
  }
  return std::move(*fixture);
}

void Count(benchmark::State& state, const std::optional<model::DrawFrame>& f) {
  state.counters["items"] = f ? static_cast<double>(f->items.size()) : 0;
}

// The widest segment below the focus, hovered.
std::string Widest(const model::DrawFrame& frame) {
  std::string best;
  double widest = -1;
  for (const model::DrawItem& item : frame.items) {
    const kit::Wedge* w = RingTrace::examined(item);
    if (item.rel <= 0 || w == nullptr || w->a1 - w->a0 <= widest) continue;
    widest = w->a1 - w->a0;
    best = item.id;
  }
  return best;
}

void BM_HoverMorphFrame(benchmark::State& state) {
  const std::optional<Fixture> fixture = Load(state);
  if (!fixture) return;
  const QSizeF size(1000, 600);
  auto m = RingTrace::model(*fixture, size);
  const auto now = m->clock()->monotonic();
  m->setHover(Widest(*m->frame(size, now + std::chrono::seconds(60))));
  const auto mid = m->clock()->monotonic() + milliseconds(60);
  Count(state, m->frame(size, mid));
  for (auto _ : state) benchmark::DoNotOptimize(m->frame(size, mid));
}
BENCHMARK(BM_HoverMorphFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Along a circle through the rings' middle, as a sweep walks.
void BM_RingHit(benchmark::State& state) {
  const std::optional<Fixture> fixture = Load(state);
  if (!fixture) return;
  const QSizeF size(1000, 600);
  auto m = RingTrace::model(*fixture, size);
  const std::optional<model::DrawFrame> f =
      m->frame(size, m->clock()->monotonic() + std::chrono::seconds(60));
  if (!f || !f->layout.center) return state.SkipWithError("nothing drawn");
  Count(state, f);
  const kit::Point c = *f->layout.center;
  const double r = (f->layout.r0 + f->layout.R) / 2;
  double angle = 0;
  for (auto _ : state) {
    angle += 0.001;
    benchmark::DoNotOptimize(model::AppModel::hit(
        {c.x + r * std::cos(angle), c.y + r * std::sin(angle)}, f));
  }
}
BENCHMARK(BM_RingHit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The timing check's renders at 2800 × 1800: settled (argument 1: 0), and
// half-way through a zoom into the focus's first folder, as drawn (1).
void BM_RingRender(benchmark::State& state) {
  const std::optional<Fixture> fixture = Load(state);
  if (!fixture) return;
  const QSizeF size(2800, 1800);
  auto m = RingTrace::model(*fixture, size);
  const auto now = m->clock()->monotonic();
  std::vector<QPainterPath> paths;
  std::optional<model::DrawFrame> f;
  if (state.range(1) == 0) {
    f = m->frame(size, now + std::chrono::seconds(60));
    if (f) {
      for (const model::DrawItem& item : f->items)
        paths.push_back(Plot::exactPath(item.patch));
    }
  } else {
    const kit::VNode* focus = m->tree()->node(m->focusID());
    std::string target;
    for (const auto& kid : focus->kids) {
      if (!m->tree()->node(kid)->kids.empty()) {
        target = kid;
        break;
      }
    }
    m->morph(0.22, false, [&] { m->setFocusID(target); });
    f = m->frame(size, m->clock()->monotonic() + milliseconds(110));
    if (f) {
      for (const model::DrawItem& item : f->items)
        paths.push_back(RingTrace::drawnPath(item));
    }
  }
  Count(state, f);
  std::vector<uchar> pixels(2800 * 1800 * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RingTrace::render(paths, size.toSize(), pixels));
  }
}
BENCHMARK(BM_RingRender)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// One hover trace sample: the frame and the chart's placed texts.
void BM_HoverSample(benchmark::State& state) {
  const std::optional<Fixture> fixture = Load(state);
  if (!fixture) return;
  auto m = RingTrace::model(*fixture, QSizeF(1400, 900));
  for (auto _ : state) benchmark::DoNotOptimize(HoverTrace::sample(*m));
}
BENCHMARK(BM_HoverSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::ui
