// The hover-label trace's run, its samples and one mode's sweeps.
#include "app/trace/hover_trace.h"

#include <fmt/format.h>

#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/entry/command_line_arguments.h"
#include "app/offscreen/fixture_validate.h"
#include "app/trace/ring_trace.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/theme.h"

namespace brevane::ui::HoverTrace {
namespace {

// Layout, sampling and pictures share this size, so their positions can be compared directly; the
// strip's crop relies on it too.
constexpr QSizeF kCanvas(1400, 900);
// The sweeps index candidates 0 to 6, so a sweep that reaches further needs a larger number here.
constexpr int kCandidates = 7;
constexpr std::size_t kStripImages = 8;

const char* ModeName(kit::Instrument::Mode mode) {
  switch (mode) {
    case kit::Instrument::Mode::rings:
      return "rings";
    case kit::Instrument::Mode::flame:
      return "flame";
    case kit::Instrument::Mode::blocks:
      return "blocks";
  }
  // Reached only by a value outside the enumerators, and keeps the function from ending without a
  // result.
  return "rings";
}

// The chart of one frame, painted as the chart view paints it.
class ChartCanvas : public QWidget {
 public:
  ChartCanvas(model::AppModel& model, std::optional<model::DrawFrame> frame)
      : model_(model), frame_(std::move(frame)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!frame_) return;
    QPainter painter(this);
    Plot(model_, *frame_, QSizeF(size()), false).draw(painter);
  }

 private:
  model::AppModel& model_;
  std::optional<model::DrawFrame> frame_;
};

// Lets real time pass for one frame, with the main thread's queued work
// run meanwhile.
void WaitOneFrame() {
  // A nested event loop keeps timers and queued calls running during the wait, which a plain sleep
  // would block.
  QEventLoop loop;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  // Integer division makes this 16 ms.
  timer.start(std::chrono::milliseconds(1000 / 60));
  loop.exec();
}

double Apart(const Placed& a, const Placed& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

bool Contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

struct SweepPlan {
  const char* name;
  // An empty entry clears the hover.
  std::vector<std::optional<std::string>> hovers;
};

}  // namespace

bool Counters::passed() const {
  // One limit serves points and degrees, and exactly 0.5 still passes. The note's movement is
  // printed but doesn't decide the verdict.
  constexpr double kTolerance = 0.5;
  return textChanges == 0 && vanished == 0 && noNote == 0 &&
         moved <= kTolerance && turned <= kTolerance &&
         centreMoved <= kTolerance && hoveredMoved <= kTolerance &&
         fromPlace <= kTolerance;
}

std::optional<Sample> sample(model::AppModel& model) {
  const std::optional<model::DrawFrame> frame =
      model.frame(kCanvas, model.clock()->monotonic());
  if (!frame) return std::nullopt;
  Plot plot(model, *frame, kCanvas, false);
  Sample out;
  for (const Plot::Labelled& l : plot.labels()) {
    // Name and size are joined into one text, so a size that appears, changes or drops out counts
    // as a text change.
    std::string text = l.label.name;
    if (l.label.size) text += " | " + *l.label.size;
    out.labels[l.item->id] = {std::move(text), l.label.x, l.label.y,
                              l.label.rotate, l.label.anchor};
  }
  // Centre texts have no id here, so compare() pairs them by their order in this list.
  for (const Plot::CenterText& c : plot.centerTexts()) {
    out.center.push_back({c.text, c.at.x(), c.at.y(), 0, "center"});
  }
  out.hover = model.hoverID();
  out.note = plot.noteRect();
  out.progress = frame->progress;
  return out;
}

std::optional<QImage> render(model::AppModel& model) {
  ChartCanvas canvas(model, model.frame(kCanvas, model.clock()->monotonic()));
  QImage image =
      RenderUnshown(canvas, kCanvas.toSize(), 1, Theme::background());
  if (image.isNull()) return std::nullopt;
  return image;
}

// Sorts the labels into those hovered during this sweep, which may react but must keep their
// place, and the rest, which must not change at all. It only raises maxima and counts, so one
// Counters can collect a whole trace.
void compare(const Sample& previous, const Sample& current,
             const std::vector<std::string>& hovered, const Sample& first,
             const std::map<std::string, Placed>& baseline, Counters& c,
             double& drift) {
  for (const auto& [id, now] : current.labels) {
    const auto before = previous.labels.find(id);
    if (Contains(hovered, id)) {
      // Movement between frames counts only while the hover stays the same; the frame where it
      // changes is left to the check against the first sample.
      if (before != previous.labels.end() && current.hover == previous.hover) {
        c.hoveredMoved = std::max(c.hoveredMoved, Apart(now, before->second));
      }
      // Measured from the sample taken before any hover, so a label that settles away from its
      // place is caught even when it no longer moves.
      if (const auto place = first.labels.find(id);
          place != first.labels.end()) {
        c.fromPlace = std::max(c.fromPlace, Apart(now, place->second));
      }
      continue;
    }
    // A label that is new in this frame has nothing to be measured against and counts as one that
    // appeared.
    if (before == previous.labels.end()) {
      ++c.vanished;
      continue;
    }
    c.moved = std::max(c.moved, Apart(now, before->second));
    c.turned = std::max(c.turned, std::abs(now.rotate - before->second.rotate));
    if (now.text != before->second.text || now.anchor != before->second.anchor)
      ++c.textChanges;
    // Catches slow creep: ten steps of 0.4 pt the same way leave the largest step at 0.4, but the
    // drift reaches 4.0.
    if (const auto base = baseline.find(id); base != baseline.end()) {
      drift = std::max(drift, Apart(now, base->second));
    }
  }
  // The loop above sees only current labels, so those that went away need this second pass.
  for (const auto& [id, was] : previous.labels) {
    if (!Contains(hovered, id) && !current.labels.contains(id)) ++c.vanished;
  }
  // Stops at the shorter list, so neither is read past its end.
  const std::size_t shared =
      std::min(previous.center.size(), current.center.size());
  for (std::size_t i = 0; i < shared; ++i) {
    c.centreMoved =
        std::max(c.centreMoved, Apart(previous.center[i], current.center[i]));
    if (previous.center[i].text != current.center[i].text) ++c.textChanges;
  }
  if (!current.hover) return;
  if (!current.note) {
    ++c.noNote;
    return;
  }
  // The note may jump when the hover passes to another item, so its movement counts only between
  // two frames on the same one.
  if (previous.hover == current.hover && previous.note) {
    // normalized() turns a rectangle of negative width or height round, so that topLeft() is its
    // real upper left corner.
    const QPointF a = previous.note->normalized().topLeft();
    const QPointF b = current.note->normalized().topLeft();
    c.noteMoved =
        std::max(c.noteMoved, std::hypot(a.x() - b.x(), a.y() - b.y()));
  }
}

// Takes a reference sample with nothing hovered, picks the largest labelled segments, then plays
// the sweeps one after another on the same model, comparing each frame with the one before.
bool trace(const Fixture& fixture, kit::Instrument::Mode mode,
           const std::optional<std::string>& frames) {
  const std::string name = ModeName(mode);
  // The ring trace's model, nothing hovered, drawing this mode.
  std::unique_ptr<model::AppModel> m = RingTrace::model(fixture, kCanvas);
  m->storeMode(mode);

  const std::optional<Sample> first = sample(*m);
  if (!first) {
    fmt::print(stdout, "trace-hover {}: FAIL, nothing drawn\n", name);
    return false;
  }
  if (!m->tree()) {
    fmt::print(stdout, "trace-hover {}: FAIL, no tree\n", name);
    return false;
  }
  const kit::VTree& tree = *m->tree();
  // Label ids are used below as hover targets and to look up sizes, so each must name a node of
  // the tree.
  for (const auto& [id, placed] : first->labels) {
    if (tree.node(id) != nullptr) continue;
    fmt::print(stdout,
               "trace-hover {}: FAIL, a label's id \"{}\" isn't in the tree\n",
               name, id);
    return false;
  }

  // The labelled segments, largest first.
  std::vector<std::pair<double, std::string>> sized;
  for (const auto& [id, placed] : first->labels) {
    if (id == m->focusID()) continue;
    const kit::VNode* node = tree.node(id);
    sized.emplace_back(node ? kit::Instrument::sizeAt(*node, m->t()) : 0, id);
  }
  // Equal sizes fall back to the id, so the same segments are chosen in every run.
  std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  // Must come before the plans are built, since C() indexes without a check.
  if (sized.size() < kCandidates) {
    fmt::print(stdout, "trace-hover {}: FAIL, only {} labelled segments\n",
               name, sized.size());
    return false;
  }
  const auto C = [&](int i) { return std::optional(sized[i].second); };
  // The order matters: B takes over straight from A, "none" then clears the hover, and "sweep"
  // starts from an unhovered chart.
  const SweepPlan plans[] = {
      {"A", {C(0)}},
      {"B", {C(1)}},
      {"none", {std::nullopt}},
      {"sweep", {C(2), C(3), C(4), C(5), C(6)}},
  };

  const bool strip = frames && mode == kit::Instrument::Mode::rings;
  std::vector<QImage> images;
  const auto capture = [&](const SweepPlan& plan) {
    // B has one hover of 12 frames, so the limit of 8 keeps its first ones, beginning right after
    // the hover is set and before any time passes.
    if (!strip || std::string_view(plan.name) != "B" ||
        images.size() >= kStripImages)
      return;
    if (std::optional<QImage> image = render(*m)) images.push_back(*image);
  };

  Counters counters;
  Sample previous = *first;
  std::vector<std::string> lines;
  for (const SweepPlan& plan : plans) {
    std::vector<std::string> hovered;
    // The segment hovered at the end of the last sweep may still be changing back, so its label is
    // treated as hovered here too.
    if (previous.hover) hovered.push_back(*previous.hover);
    int count = 0;
    double drift = 0;
    // A copy, because previous is replaced after every frame while drift needs the sweep's
    // starting places.
    const std::map<std::string, Placed> baseline = previous.labels;
    for (std::size_t s = 0; s < plan.hovers.size(); ++s) {
      m->setHover(plan.hovers[s]);
      if (plan.hovers[s]) hovered.push_back(*plan.hovers[s]);
      // The last hover of a plan is held for 12 frames and the earlier ones for a single frame, so
      // "sweep" runs 4 + 12 = 16 frames.
      const int n = s + 1 == plan.hovers.size() ? 12 : 1;
      for (int f = 0; f < n; ++f) {
        capture(plan);
        WaitOneFrame();
        const std::optional<Sample> now = sample(*m);
        // A frame with nothing drawn isn't counted, and the next one is compared with the last
        // that was drawn.
        if (!now) continue;
        ++count;
        compare(previous, *now, hovered, *first, baseline, counters, drift);
        previous = *now;
      }
    }
    capture(plan);
    lines.push_back(fmt::format(
        "  hover {}: {} frames, the most a label not hovered moved in total "
        "{:.1f} pt",
        plan.name, count, drift));
  }

  const bool ok = counters.passed();
  fmt::print(
      stdout,
      "trace-hover {}: {}; labels not hovered: most moved between "
      "frames {:.1f} pt, most turned {:.1f}°, text changes {}, vanished "
      "or appeared {}; centre moved {:.1f} pt; hovered label moved "
      "{:.1f} pt, {:.1f} pt from its place un-hovered; note moved {:.1f} "
      "pt, frames hovered with no note {}\n",
      name, ok ? "OK" : "FAIL", counters.moved, counters.turned,
      counters.textChanges, counters.vanished, counters.centreMoved,
      counters.hoveredMoved, counters.fromPlace, counters.noteMoved,
      counters.noNote);
  for (const std::string& line : lines) fmt::print(stdout, "{}\n", line);
  if (strip && !images.empty()) {
    writeStrip(images, *frames + "/hover-strip-rings.png");
  }
  return ok;
}

void writeStrip(const std::vector<QImage>& images, const std::string& path) {
  // Reaches to x 1200 and y 850, inside the 1400×900 picture, and is drawn at half size into each
  // tile.
  const QRect crop(200, 50, 1000, 800);
  QImage strip(500 * static_cast<int>(images.size()), 400,
               QImage::Format_RGBA8888_Premultiplied);
  if (strip.isNull()) return;
  // A new QImage holds undefined pixels, and a skipped picture leaves its tile as filled here.
  strip.fill(Qt::transparent);
  {
    // The inner block ends the painter before the strip is saved.
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (std::size_t i = 0; i < images.size(); ++i) {
      if (!images[i].rect().contains(crop)) continue;
      painter.drawImage(QRectF(500.0 * i, 0, 500, 400), images[i], crop);
    }
  }
  if (!WritePNG(path, strip)) return;
  fmt::print(stdout, "wrote {}\n", path);
}

int run(const std::string& path, const Args& args) {
  Result<Fixture> fixture = Fixture::read(path);
  // The fixture is validated only if it could be read, since dereferencing a failed result isn't
  // allowed.
  if (!fixture || !Offscreen::validate(*fixture)) {
    fmt::print(stdout, "trace-hover: FAIL, can't read the fixture {}\n", path);
    return 2;
  }
  const std::optional<std::string> frames =
      kit::CommandLineArguments::value(args, "--frames");
  bool ok = true;
  for (kit::Instrument::Mode mode :
       {kit::Instrument::Mode::rings, kit::Instrument::Mode::flame,
        kit::Instrument::Mode::blocks}) {
    // trace() stands before ok, so the remaining modes still run and print their lines after one
    // has failed.
    ok = trace(*fixture, mode, frames) && ok;
  }
  fmt::print(stdout, "{}",
             ok ? "trace-hover: OK, no text moves on hover\n"
                : "trace-hover: FAIL, text moves on hover or a hovered frame "
                  "has no note\n");
  return ok ? 0 : 1;
}

}  // namespace brevane::ui::HoverTrace
