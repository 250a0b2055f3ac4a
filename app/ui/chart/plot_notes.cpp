// The layers Plot paints over the items and labels: the flame chart's size
// ruler, the rings chart's centre texts and the hover note.
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/chart/instrument.h"
#include "app/chart/plot_paint.h"
#include "app/chart/ruler_gauge.h"
#include "app/format/format.h"
#include "app/texts/chart_texts.h"
#include "app/texts/disk_text.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/chart_texts.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

// More ticks than any screen is wide in points: a guard, never reached by
// a step from tickStep.
constexpr int kMostTicks = 4096;

// Turns a size in tree units into whole bytes. Negative sizes give 0, and so do NaN and infinity.
// From 1.8e19 up the result is pinned to UINT64_MAX, because casting a double beyond the integer's
// range is undefined.
std::uint64_t Bytes(double units, double unit) {
  const double bytes = std::max(units, 0.0) * unit;
  if (!std::isfinite(bytes)) return 0;
  return bytes >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

double Seconds(kit::Time time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

// Maps sizes from 0 to the focused node's size at the model's time linearly onto the canvas width.
// The tree is dereferenced unchecked, so the model must hold one by now; a focus that is not in it
// draws nothing.
void Plot::ruler(QPainter& painter) {
  const kit::VTree& tree = *model_.tree();
  const kit::VNode* focus = tree.node(model_.focusID());
  if (!focus) return;
  const double f = kit::Instrument::sizeAt(*focus, model_.t());
  const double W = size_.width();
  // Only a finite positive size has ticks to place.
  if (!(f > 0) || !std::isfinite(f) || !(W > 0) || !std::isfinite(W)) return;
  const double step = kit::Instrument::tickStep(f, W);
  QPainterPath lines;
  lines.moveTo(0, 23.5);
  lines.lineTo(W, 23.5);
  const QColor ink2 = Colour(Tokens().ink2);
  const QFont font = Fonts::mono(10);
  int ticks = 0;
  // Each v is computed afresh from the tick count, so rounding errors do not add up. The small
  // slack keeps the last tick: with step 0.1 and f 0.3, the third v comes out just above 0.3 and
  // would otherwise be dropped. The count also ends the loop should the step be 0.
  for (double v = 0; v <= f + 0.000001 && ticks < kMostTicks;
       v = step * ++ticks) {
    const double x = W * v / f;
    lines.moveTo(x, 18);
    lines.lineTo(x, 24);
    const std::string text =
        v == 0 ? "0" : kit::Format::size(Bytes(v, tree.unit));
    const double w = measure(text, 10, true);
    // The text stands right of its tick while it fits, else it ends 3 left of it. With W 1000 and
    // a text 40 wide, a tick at 957 still fits exactly; one at 960 would reach 1003 and is
    // flipped.
    if (x + 3 + w <= W) {
      DrawAnchored(painter, Q(text), font, ink2, x + 3, 15, 0, 0.78);
    } else {
      DrawAnchored(painter, Q(text), font, ink2, x - 3, 15, 1, 0.78);
    }
  }
  painter.strokePath(lines, QPen(ink2, 1));
}

std::vector<Plot::CenterText> Plot::centerTexts() {
  std::vector<CenterText> texts;
  const auto& center = frame_.layout.center;
  if (model_.mode() != kit::Instrument::Mode::rings || !model_.tree() ||
      !center) {
    return texts;
  }
  const kit::VNode* focus = model_.tree()->node(model_.focusID());
  if (!focus) return texts;
  const double r0 = frame_.layout.r0;
  // A name that cannot be fitted stays in the list as an empty text: center() picks font and
  // colour by position, so leaving it out would give the size the name's style.
  std::string name =
      kit::Instrument::fitName(focus->name, r0 * 1.6, 13, measurer(), 0)
          .value_or("");
  texts.push_back({std::move(name), QPointF(center->x, center->y - 24)});
  texts.push_back({sizeText(*focus), QPointF(center->x, center->y)});
  if (focus->parent || !model_.above().empty()) {
    texts.push_back({std::string(ChartTexts::zoomOutHint),
                     QPointF(center->x, center->y + 22)});
  }
  return texts;
}

void Plot::center(QPainter& painter) {
  const std::vector<CenterText> texts = centerTexts();
  const QFont fonts[] = {
      Fonts::sans(13), Fonts::mono(22, Fonts::Weight::medium), Fonts::mono(10)};
  const QColor colours[] = {Colour(Tokens().ink2), Colour(Tokens().ink),
                            Colour(Tokens().ink2)};
  // The order is the one centerTexts() pushes: name, size, hint. The bound of 3 is the length of
  // both style arrays.
  for (std::size_t i = 0; i < texts.size() && i < 3; ++i) {
    DrawAnchored(painter, Q(texts[i].text), fonts[i], colours[i],
                 texts[i].at.x(), texts[i].at.y(), 0.5, 0.5);
  }
}

std::string Plot::noteText(const kit::VNode& node) {
  const kit::VTree& tree = *model_.tree();
  const kit::Time now = model_.clock()->now();
  std::vector<std::string> lines{node.name, sizeText(node)};
  // A disk text replaces the name and size. For the root and joiner roles the lines below still
  // follow it; for other roles it is the whole note.
  if (std::optional<std::string> disk =
          kit::DiskText::note(node, tree.unit, model_.diskAt, now)) {
    const bool continues =
        node.role == kit::DiskRole::root || node.role == kit::DiskRole::joiner;
    if (!continues) return *disk;
    lines = {*disk};
  }
  if (std::optional<std::string> change = model_.noteChange(node)) {
    lines.push_back(std::move(*change));
  }
  if (model_.notOnDiskNow(node.id)) {
    lines.emplace_back(ChartTexts::notOnDiskNow);
  }
  // Bytes() stops the difference at 0: size 10 with xs 4 frees 6 units, while xs 12 frees 0
  // instead of wrapping to a huge number.
  if (node.xs > 0) {
    const double size = kit::Instrument::sizeAt(node, model_.t());
    lines.push_back(kit::Format::size(Bytes(node.xs, tree.unit)) +
                    std::string(ChartTexts::shared));
    lines.push_back(std::string(ChartTexts::frees) +
                    kit::Format::size(Bytes(size - node.xs, tree.unit)));
  }
  if (std::optional<std::string> age =
          kit::Instrument::measuredAge(node, Seconds(now))) {
    lines.push_back(*age);
  }
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += ChartTexts::noteJoiner;
    text += line;
  }
  return text;
}

Plot::Note Plot::noteGeometry(const model::DrawItem& item, std::string text) {
  Note note;
  // Measured before the text is moved away. The 16 is the 8 of padding on each side that noteBox()
  // relies on when it places the text.
  const double a = measure(text, 12, true) + 16;
  note.text = std::move(text);
  // Taken from the resting shape, so the note's place does not depend on any passing change to the
  // item's drawn shape.
  const kit::Instrument::Extent e =
      kit::Instrument::extent(kit::Instrument::outline(item.resting, 16, 0, 1));
  const double W = size_.width(), H = size_.height();
  const auto& center = frame_.layout.center;
  if (model_.mode() == kit::Instrument::Mode::rings && center) {
    const double R = frame_.layout.R;
    const double theta = std::atan2(e.cy - center->y, e.cx - center->x);
    const QPointF p(center->x + (R + 6) * std::cos(theta),
                    center->y + (R + 6) * std::sin(theta));
    const bool right = std::cos(theta) >= 0;
    double left = right ? p.x() + 8 : p.x() - 8 - a;
    // The left margin wins over the right one: with W 300 and a box 320 wide, the inner min gives
    // -24 and the box starts at 4, running off the right side.
    left = std::max(std::min(left, W - a - 4), 4.0);
    const double top = std::max(std::min(p.y() - 11, H - 26), 4.0);
    note.box = QRectF(left, top, a, 22);
    note.leader.moveTo(e.cx, e.cy);
    note.leader.lineTo(p);
    // Uses the clamped left, so the leader ends at the box's near side even after the box was
    // shifted.
    note.leader.lineTo(right ? left : left + a, p.y());
    return note;
  }
  // The bracket lies 8 above the item, the box above that. An item top of 100 gives f 92 and a box
  // from 62 to 84, clear of end strokes starting at 87. A top of 50 gives box top 12, within the
  // ruler's height, so the box goes below the item while the bracket stays above.
  const double f = std::max(e.y0 - 8, 32.0);
  double top = f - 30;
  if (!(top > 24)) top = std::min(e.y1 + 8, H - 26);
  // Only the part on the canvas counts: an item from -200 to 300 is bracketed from 1 to 300 and
  // its box centred on 150.5.
  const double o = std::max(e.x0, 1.0), g = std::min(e.x1, W - 1);
  const double left = std::max(std::min((o + g) / 2 - a / 2, W - a - 4), 4.0);
  note.box = QRectF(left, top, a, 22);
  note.leader.moveTo(o, f - 5);
  note.leader.lineTo(o, f + 5);
  note.leader.moveTo(g, f - 5);
  note.leader.lineTo(g, f + 5);
  note.leader.moveTo(o, f);
  note.leader.lineTo(g, f);
  return note;
}

// There is a note only in a steady frame, and only when the hovered id is both among the frame's
// items and in the tree; a hover left over from an earlier tree gives none.
std::optional<Plot::Note> Plot::note() {
  const std::optional<std::string>& hover = model_.hoverID();
  if (!frame_.steady || !hover || !model_.tree()) return std::nullopt;
  for (const model::DrawItem& item : frame_.items) {
    if (item.id != *hover) continue;
    const kit::VNode* node = model_.tree()->node(item.id);
    if (!node) return std::nullopt;
    return noteGeometry(item, noteText(*node));
  }
  return std::nullopt;
}

std::optional<QRectF> Plot::noteRect() {
  std::optional<Note> shown = note();
  if (!shown) return std::nullopt;
  return shown->box;
}

// The leader goes first so that the box's fill covers any of it running beneath, and the text goes
// last.
void Plot::noteBox(QPainter& painter, const Note& note) {
  painter.strokePath(note.leader, QPen(Colour(Tokens().ink), 1));
  QPainterPath box;
  box.addRect(note.box);
  painter.fillPath(box, Colour(Tokens().bg));
  painter.strokePath(box, QPen(Colour(Tokens().rule), 1));
  DrawAnchored(painter, Q(note.text), Fonts::mono(12), Colour(Tokens().ink),
               note.box.left() + 8, note.box.top() + 11, 0, 0.5);
}

}  // namespace brevane::ui
