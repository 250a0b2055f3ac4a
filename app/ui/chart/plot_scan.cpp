// The layers of the move after a rescan: the band each item freed, fading
// as the move settles, and over everything the picture as it was before
// the scan (whole under reduced motion; otherwise the outlines of the
// deleted folders and the caption of the largest one).
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "app/chart/instrument.h"
#include "app/chart/label.h"
#include "app/chart/plot_paint.h"
#include "app/transition/scan_transition.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

QColor Faded(const kit::RGB& rgb, double opacity) {
  QColor colour = Colour(rgb);
  colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return colour;
}

}  // namespace

double Plot::scanSeconds() const {
  const std::optional<model::ScanMove>& move = model_.scanMove();
  if (!move) return 0;
  const double elapsed =
      std::chrono::duration<double>(model_.clock()->monotonic() - move->start)
          .count();
  // A clock that stepped back is the move's first instant.
  return std::isfinite(elapsed) ? std::max(elapsed, 0.0) : 0;
}

void Plot::freedBand(QPainter& painter, const model::DrawItem& item) {
  if (!item.freed || !model_.scanMove()) return;
  const double s = kit::ScanTransition::sliverOpacity(
      scanSeconds() / kit::ScanTransition::duration);
  if (!(s > 0)) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillPath(path(*item.freed), Faded(Tokens().free, 0.85 * s));
}

void Plot::scanExtras(QPainter& painter) {
  const std::optional<model::ScanMove>& move = model_.scanMove();
  if (!move) return;
  const kit::Instrument::Layout* old = model_.beforeLayout(size_);
  if (!old) return;
  const kit::VTree& tree = *model_.tree();
  const double elapsed = scanSeconds();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);

  if (move->reduce) {
    // The old picture laid over the new one, fading out at once.
    const double o =
        kit::ScanTransition::progress(elapsed, true).fade.value_or(0);
    if (o > 0) {
      const QPen edge(Faded(Tokens().surface, o), 1);
      for (const std::string& id : old->visible) {
        const QPainterPath shape = exactPath(old->geom(id));
        const kit::VNode* node = tree.node(id);
        const kit::RGB& fill =
            node && node->rest
                ? Tokens().rule
                : Tokens().size[std::clamp(old->depth(id), 0, 5)];
        painter.fillPath(shape, Faded(fill, o));
        painter.strokePath(shape, edge);
      }
    }
    painter.restore();
    return;
  }

  const double h = kit::ScanTransition::ghostOpacity(
      elapsed - kit::ScanTransition::duration);
  if (!(h > 0)) {
    painter.restore();
    return;
  }
  const std::unordered_set<std::string_view> visible(old->visible.begin(),
                                                     old->visible.end());
  // The kinds are a hash map: sorted, the outlines of one move come in the
  // same order on every frame and every run.
  std::vector<std::string_view> deleted;
  for (const auto& [id, kind] : move->combined.kind) {
    if (kind == kit::ScanTransition::Kind::deleted && visible.contains(id)) {
      deleted.push_back(id);
    }
  }
  std::sort(deleted.begin(), deleted.end());
  QPen dashed(Faded(Tokens().ink2, 0.8 * h), 1, Qt::CustomDashLine, Qt::FlatCap,
              Qt::MiterJoin);
  dashed.setDashPattern({4, 3});
  dashed.setMiterLimit(10);
  for (std::string_view id : deleted) {
    painter.strokePath(exactPath(old->geom(id)), dashed);
  }

  const std::optional<kit::ScanTransition::FreedLabel>& freed =
      move->combined.freedLabel;
  if (elapsed >= kit::ScanTransition::duration && freed &&
      visible.contains(freed->id)) {
    const kit::Instrument::Extent e = kit::Instrument::extent(
        kit::Instrument::outline(old->geom(freed->id), 16, 0, 1));
    const QFont font = Fonts::sans(12, Fonts::Weight::medium);
    const QString text = Q(freed->text);
    const QSizeF measured =
        QFontMetricsF(font)
            .boundingRect(QRectF(0, 0, 400, 40),
                          Qt::AlignLeft | Qt::TextWordWrap, text)
            .size();
    const QRectF box(e.cx - measured.width() / 2 - 8,
                     e.cy - measured.height() / 2 - 4, measured.width() + 16,
                     measured.height() + 8);
    painter.setOpacity(h);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 2, 2);
    painter.fillPath(rounded, Faded(Tokens().bg, 0.92));
    painter.strokePath(rounded, QPen(Faded(Tokens().free, 0.6), 1));
    painter.setFont(font);
    painter.setPen(Colour(Tokens().free));
    painter.drawText(box.adjusted(8, 4, -8, -4),
                     Qt::AlignCenter | Qt::TextWordWrap, text);
  }
  painter.restore();
}

}  // namespace brevane::ui
