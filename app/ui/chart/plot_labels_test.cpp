// Where the chart's labels land: each inside its own item, clear of every
// other label and of the items drawn over its item, in every mode and at
// sizes from the least window to a large screen; and in the picture, no
// text ink outside the boxes the labels take.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/chart/plot_paint.h"
#include "app/model/testing/chart_fixture.h"
#include "app/tree/test_trees.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

using kit::Instrument::Mode;
using model::testing::ChartModel;

// A system folder shaped as /usr is: a few large folders, many small
// ones, long and short names, and folders of all sizes holding folders,
// so that some blocks are short or narrow and still hold others.
kit::VTree SystemFolder() {
  static const std::vector<std::string> kNames{"lib",
                                               "local",
                                               "share",
                                               "bin",
                                               "include",
                                               "src",
                                               "terraform",
                                               "x86_64-linux-gnu",
                                               "google-cloud-sdk",
                                               "doc",
                                               "man",
                                               "locale",
                                               "python3",
                                               "node_modules",
                                               "fpcsrc",
                                               "temurin-25-jdk-amd64",
                                               "llvm-14",
                                               "gcc",
                                               "icons",
                                               "zoneinfo",
                                               "perl5",
                                               "cuda-13.0",
                                               "nvvm",
                                               "sbin",
                                               "libexec",
                                               "games",
                                               "fonts",
                                               "mime"};
  kit::testing::Builder b("u");
  kit::testing::named(b.add("u", std::nullopt, {9.3e9, 9.3e9}), "usr");
  std::size_t next = 0;
  // Children's sizes fall off as a power of their rank, as folders' do.
  const auto grow = [&](const auto& self, const std::string& id, double size,
                        int depth) -> void {
    if (depth == 4) return;
    const int kids = depth == 0 ? 6 : 7 - depth;
    double weights = 0;
    for (int k = 0; k < kids; ++k) weights += 1 / std::pow(k + 1, 1.4);
    for (int k = 0; k < kids; ++k) {
      const double share = size * (1 / std::pow(k + 1, 1.4)) / weights;
      const std::string kid = id + "." + std::to_string(k);
      kit::testing::named(b.add(kid, id, {share, share}),
                          kNames[next++ % kNames.size()]);
      self(self, kid, share, depth + 1);
    }
  };
  grow(grow, "u", 9.3e9, 0);
  return b.finished();
}

struct Sized {
  Mode mode;
  QSize canvas;
};

std::string Describe(const Sized& s) {
  return std::string(kit::Instrument::rawValue(s.mode)) + " at " +
         std::to_string(s.canvas.width()) + "x" +
         std::to_string(s.canvas.height());
}

std::vector<Sized> AllModesAndSizes() {
  std::vector<Sized> out;
  for (Mode mode : {Mode::flame, Mode::rings, Mode::blocks}) {
    for (QSize size : {QSize(620, 300), QSize(956, 452), QSize(1400, 900),
                       QSize(1876, 892)}) {
      out.push_back({mode, size});
    }
  }
  return out;
}

// The item's resting shape, its outline exact.
QPainterPath ShapeOf(const model::DrawItem& item) {
  return Plot::exactPath(item.resting);
}

// The boxes a label's lines take, in the chart's frame, grown by pad on
// every side (shrunk for a negative pad).
std::vector<QPolygonF> LinesOf(const kit::Instrument::Label& label,
                               double pad = 0) {
  std::vector<QPolygonF> out;
  const QTransform turn = Plot::labelTurn(label);
  for (const QRectF& line : Plot::labelBoxes(label)) {
    out.push_back(turn.map(QPolygonF(line.adjusted(-pad, -pad, pad, pad))));
  }
  return out;
}

QPainterPath PathOf(const QPolygonF& polygon) {
  QPainterPath path;
  path.addPolygon(polygon);
  path.closeSubpath();
  return path;
}

struct Placed {
  ChartModel model;
  model::DrawFrame frame;
  explicit Placed(const Sized& s) : model(SystemFolder()) {
    model->storeMode(s.mode);
    model->lastSize = QSizeF(s.canvas);
    frame = model.frame().value_or(model::DrawFrame{});
  }
  std::vector<Plot::Labelled> Labels(QSize canvas) {
    return Plot(*model, frame, QSizeF(canvas), false).labels();
  }
};

TEST(PlotLabels, EachInsideItsItemAndClearOfOthers) {
  for (const Sized& s : AllModesAndSizes()) {
    SCOPED_TRACE(Describe(s));
    Placed placed(s);
    const std::vector<Plot::Labelled> labels = placed.Labels(s.canvas);
    ASSERT_GE(labels.size(), 5u);
    std::vector<std::pair<const Plot::Labelled*, QPainterPath>> kept;
    for (const Plot::Labelled& l : labels) {
      const std::string who = l.item->id + " \"" + l.label.name + "\"";
      // Half a point of slack takes in rounding of the font's box.
      const QPainterPath own = ShapeOf(*l.item);
      QPainterPath lines;
      for (const QPolygonF& line : LinesOf(l.label))
        lines.addPath(PathOf(line));
      for (const QPolygonF& line : LinesOf(l.label, -0.5)) {
        const QRectF b = line.boundingRect();
        EXPECT_TRUE(own.contains(PathOf(line)))
            << who << " leaves its item: " << b.x() << "," << b.y() << " "
            << b.width() << "x" << b.height() << " in "
            << own.boundingRect().x() << "," << own.boundingRect().y() << " "
            << own.boundingRect().width() << "x" << own.boundingRect().height();
      }
      // No item drawn after this one covers its label.
      bool after = false;
      for (const model::DrawItem& item : placed.frame.items) {
        if (&item == l.item) {
          after = true;
          continue;
        }
        if (!after || item.resting.asRect() == nullptr) continue;
        const kit::Instrument::Rect& r = *item.resting.asRect();
        const QRectF over = QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1))
                                .normalized()
                                .adjusted(0.5, 0.5, -0.5, -0.5);
        EXPECT_FALSE(lines.intersects(over))
            << who << " lies under " << item.id;
      }
      for (const auto& [other, path] : kept) {
        EXPECT_FALSE(lines.intersects(path))
            << who << " overlaps " << other->item->id << " \""
            << other->label.name << "\"";
      }
      kept.emplace_back(&l, lines);
    }
  }
}

// A block a little wider than the least label takes its name cut short
// rather than none.
TEST(PlotLabels, NarrowBlocksTakeCutNames) {
  Placed placed({Mode::blocks, QSize(956, 452)});
  int cut = 0;
  for (const Plot::Labelled& l : placed.Labels(QSize(956, 452))) {
    const kit::Instrument::Rect& r = *l.item->resting.asRect();
    if (r.x1 - r.x0 < 60 && l.label.name.ends_with("\u2026")) ++cut;
  }
  EXPECT_GT(cut, 0);
}

// In the picture: every pixel of a block that lies outside its own label's
// boxes (and off its outline) has the block's own fill, so no text is
// drawn where the label boxes do not say, nor over another block.
TEST(PlotLabels, NoInkOutsideTheLabelBoxes) {
  for (QSize canvas : {QSize(620, 300), QSize(956, 452), QSize(1876, 892)}) {
    SCOPED_TRACE(canvas.width());
    Placed placed({Mode::blocks, canvas});
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Colour(kit::PlotPaint::palette().surface));
    {
      QPainter painter(&image);
      Plot(*placed.model, placed.frame, QSizeF(canvas), false).draw(painter);
    }
    // The item on top at each pixel; -1 on outlines.
    std::vector<int> owner(static_cast<std::size_t>(canvas.width()) *
                               static_cast<std::size_t>(canvas.height()),
                           -1);
    const auto mark = [&](QRectF box, int k) {
      const QRect px = box.toAlignedRect().intersected(image.rect());
      for (int y = px.top(); y <= px.bottom(); ++y) {
        for (int x = px.left(); x <= px.right(); ++x) {
          owner[static_cast<std::size_t>(y) * canvas.width() + x] = k;
        }
      }
    };
    const auto& items = placed.frame.items;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const kit::Instrument::Rect& r = *items[k].resting.asRect();
      // Fills and outlines lie on whole pixels: the outline takes the
      // columns and rows at both ends.
      const QRectF whole(QPointF(std::round(r.x0), std::round(r.y0)),
                         QPointF(std::round(r.x1) + 1, std::round(r.y1) + 1));
      mark(whole, -1);
      mark(whole.adjusted(1, 1, -1, -1), static_cast<int>(k));
    }
    // The boxes of each item's label.
    std::map<int, std::vector<QRectF>> boxes;
    for (const Plot::Labelled& l : placed.Labels(canvas)) {
      const int k = static_cast<int>(l.item - items.data());
      // Glyphs may overhang their advance by a pixel.
      for (const QPolygonF& line : LinesOf(l.label, 1)) {
        boxes[k].push_back(line.boundingRect());
      }
    }
    int stray = 0;
    QPoint first;
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        const int k = owner[static_cast<std::size_t>(y) * canvas.width() + x];
        if (k < 0) continue;
        // Text may show only in the label of the block on top.
        const QPointF centre(x + 0.5, y + 0.5);
        if (std::ranges::any_of(boxes[k], [&](const QRectF& box) {
              return box.contains(centre);
            })) {
          continue;
        }
        const model::DrawItem& item = items[static_cast<std::size_t>(k)];
        const kit::VNode* node = placed.model->tree()->node(item.id);
        const auto fill =
            kit::PlotPaint::fill(node->role, node->rest, item.rel);
        if (!fill) continue;
        const QRgb want = Colour(fill->rgb(kit::PlotPaint::palette())).rgb();
        if (image.pixel(x, y) != want && stray++ == 0) first = QPoint(x, y);
      }
    }
    EXPECT_EQ(stray, 0) << "first at " << first.x() << "," << first.y();
    if (stray > 0) {
      image.save(QString("/tmp/plot-labels-%1.png").arg(canvas.width()));
    }
  }
}

}  // namespace
}  // namespace brevane::ui
