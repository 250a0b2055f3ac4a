#include "app/ui/chart/rect_layer.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace brevane::ui {
namespace {

// The whole-pixel offset of a painter that only moves its drawing, else
// none: under any other transform a fill is not a block of whole pixels.
std::optional<QPoint> WholeShift(const QPainter& painter) {
  const QTransform& t = painter.deviceTransform();
  if (t.type() > QTransform::TxTranslate) return std::nullopt;
  const double dx = t.dx(), dy = t.dy();
  if (dx != std::round(dx) || dy != std::round(dy)) return std::nullopt;
  if (std::abs(dx) > 1 << 24 || std::abs(dy) > 1 << 24) return std::nullopt;
  return QPoint(static_cast<int>(dx), static_cast<int>(dy));
}

// The image the painter's pixels land in, when it is one whose pixels a
// fill of an opaque colour writes as that colour's 32-bit value.
const QImage* Pixels(const QPainter& painter) {
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
    return nullptr;
  }
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) {
    return nullptr;
  }
  const auto* image = static_cast<const QImage*>(device);
  const QImage::Format format = image->format();
  if (format != QImage::Format_ARGB32_Premultiplied &&
      format != QImage::Format_RGB32) {
    return nullptr;
  }
  return image;
}

// Switching the hint is a state change in the painter: only on change.
void Smooth(QPainter& painter, bool on) {
  if (painter.testRenderHint(QPainter::Antialiasing) != on) {
    painter.setRenderHint(QPainter::Antialiasing, on);
  }
}

// The rows copied onto the canvas, kept from frame to frame: a buffer
// made afresh would be mapped and faulted in for every frame.
constexpr int kBufferPixels = 1 << 16;
bool Covered(std::uint32_t argb) { return argb != 0; }

std::vector<std::uint32_t>& Buffer() {
  static thread_local std::vector<std::uint32_t> buffer;
  return buffer;
}

}  // namespace

RectLayer::RectLayer(QPainter& painter) : painter_(painter) {
  const std::optional<QPoint> shift = WholeShift(painter);
  const QImage* image = Pixels(painter);
  if (!shift || image == nullptr) return;
  shift_ = *shift;
  canvas_ = QRect(QPoint(0, 0), image->size()).translated(-shift_);
  if (canvas_.isEmpty()) return;
  deferring_ = true;
  columns_ = (canvas_.width() + kCell - 1) / kCell;
  rows_ = (canvas_.height() + kCell - 1) / kCell;
  cellFirst_.assign(static_cast<std::size_t>(columns_) * rows_, -1);
}

RectLayer::~RectLayer() { flush(); }

void RectLayer::fill(const QRect& r, const QColor& colour) {
  const QRgba64 rgba = colour.rgba64();
  // The painter's state is read at a batch's first fill: it holds while
  // fills wait, as nothing changes it without flushing them.
  const bool plain =
      deferring_ && rgba.isOpaque() &&
      (!fills_.empty() ||
       (painter_.opacity() == 1 &&
        painter_.compositionMode() == QPainter::CompositionMode_SourceOver &&
        WholeShift(painter_) == shift_));
  if (!plain) {
    flush();
    painter_.fillRect(r, colour);
    return;
  }
  if (r.width() < 0 || r.height() < 0) {
    flush();
    painter_.fillRect(r, colour);  // Qt turns it the right way round
    return;
  }
  // An empty fill, or one off the canvas, draws nothing.
  if (r.isEmpty()) return;
  const QRect cut = r & canvas_;
  if (cut.isEmpty()) return;
  if (reachesWaiting(cut)) flush();
  // The value Qt's raster fill writes for an opaque colour.
  fills_.push_back({cut, rgba.toArgb32()});
}

void RectLayer::over(const QRectF& reach, std::function<void()> draw) {
  constexpr double kFar = 1 << 24;
  const bool near =
      std::abs(reach.left()) < kFar && std::abs(reach.right()) < kFar &&
      std::abs(reach.top()) < kFar && std::abs(reach.bottom()) < kFar;
  if (!deferring_ || !near) {
    flush();
    draw();
    return;
  }
  const QRect cells = reach.toAlignedRect();
  overs_.push_back({cells, painter_.testRenderHint(QPainter::Antialiasing),
                    std::move(draw)});
  markWaiting(cells);
}

bool RectLayer::reachesWaiting(const QRect& r) const {
  if (overs_.empty()) return false;
  const QRect near = r & canvas_;
  if (near.isEmpty()) return false;
  const int c0 = (near.left() - canvas_.left()) / kCell;
  const int c1 = (near.right() - canvas_.left()) / kCell;
  const int r0 = (near.top() - canvas_.top()) / kCell;
  const int r1 = (near.bottom() - canvas_.top()) / kCell;
  // A large fill checks the few waiting drawings, not its many cells.
  if (std::size_t(r1 - r0 + 1) * std::size_t(c1 - c0 + 1) > overs_.size()) {
    return std::any_of(overs_.begin(), overs_.end(),
                       [&r](const Over& o) { return o.reach.intersects(r); });
  }
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      for (int n = cellFirst_[std::size_t(row) * columns_ + column]; n >= 0;
           n = cellNodes_[std::size_t(n)].next) {
        if (overs_[cellNodes_[std::size_t(n)].over].reach.intersects(r)) {
          return true;
        }
      }
    }
  }
  return false;
}

void RectLayer::markWaiting(const QRect& r) {
  // A reach off the canvas is listed in the cells at its edge: a fill
  // there then checks it exactly.
  const auto clamp = [](int v, int hi) { return std::clamp(v, 0, hi - 1); };
  const int c0 = clamp((r.left() - canvas_.left()) / kCell, columns_);
  const int c1 = clamp((r.right() - canvas_.left()) / kCell, columns_);
  const int r0 = clamp((r.top() - canvas_.top()) / kCell, rows_);
  const int r1 = clamp((r.bottom() - canvas_.top()) / kCell, rows_);
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      int& head = cellFirst_[std::size_t(row) * columns_ + column];
      cellNodes_.push_back({overs_.size() - 1, head});
      head = int(cellNodes_.size() - 1);
    }
  }
}

void RectLayer::flush() {
  if (fills_.empty() && overs_.empty()) return;
  // What is drawn next finds the painter as its caller left it.
  const bool antialiased = painter_.testRenderHint(QPainter::Antialiasing);
  paintFills();
  for (Over& o : overs_) {
    Smooth(painter_, o.antialiased);
    o.draw();
  }
  Smooth(painter_, antialiased);
  if (!overs_.empty()) std::fill(cellFirst_.begin(), cellFirst_.end(), -1);
  cellNodes_.clear();
  overs_.clear();
}

std::vector<int> RectLayer::edges() const {
  // The rows where the set of fills covering a row changes; between two of
  // them every row is painted alike. Fills lie on the canvas, so its rows
  // are marked rather than thousands of edges sorted.
  std::vector<std::uint8_t> marked(std::size_t(canvas_.height()) + 1, 0);
  for (const Fill& f : fills_) {
    marked[std::size_t(f.r.top() - canvas_.top())] = 1;
    marked[std::size_t(f.r.bottom() + 1 - canvas_.top())] = 1;
  }
  std::vector<int> edges;
  for (std::size_t y = 0; y < marked.size(); ++y) {
    if (marked[y]) edges.push_back(canvas_.top() + int(y));
  }
  return edges;
}

template <class Band>
void RectLayer::eachBand(const std::vector<int>& edges, Band band) const {
  // The fills by the edge they start at, each edge's in the order they
  // were made (a counting sort: the edges are few).
  std::vector<std::size_t> first(edges.size() + 1, 0);
  std::vector<std::size_t> startOf(fills_.size());
  for (std::size_t i = 0; i < fills_.size(); ++i) {
    startOf[i] = std::size_t(
        std::lower_bound(edges.begin(), edges.end(), fills_[i].r.top()) -
        edges.begin());
    ++first[startOf[i] + 1];
  }
  for (std::size_t e = 0; e < edges.size(); ++e) first[e + 1] += first[e];
  std::vector<std::size_t> byStart(fills_.size());
  std::vector<std::size_t> placed(first.begin(), first.end() - 1);
  for (std::size_t i = 0; i < fills_.size(); ++i) {
    byStart[placed[startOf[i]]++] = i;
  }
  std::vector<std::size_t> covering;  // in the order they were filled
  for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
    const int y0 = edges[e], y1 = edges[e + 1];
    std::erase_if(covering, [&](std::size_t i) {
      return fills_[i].r.bottom() + 1 <= y0;
    });
    const std::size_t before = covering.size();
    covering.insert(covering.end(), byStart.begin() + first[e],
                    byStart.begin() + first[e + 1]);
    std::inplace_merge(covering.begin(), covering.begin() + before,
                       covering.end());
    if (!covering.empty()) band(y0, y1, covering);
  }
}

bool RectLayer::bandsPay(const std::vector<int>& edges) const {
  // Instruction counts measured on a flame and a blocks frame: Qt fills a
  // rectangle row by row; a band clears a row as wide as the canvas,
  // writes the fills that cover it into it, scans it for its runs and
  // copies them, a dozen instructions a column. Side by side rectangles
  // (flame) make a few tall bands and pay; nested ones (blocks) make many
  // thin ones and do not.
  constexpr double kPerRow = 30, kPerFill = 300, kPerPixel = 1, kPerBand = 1500,
                   kPerBandColumn = 12;
  double direct = 0;
  double bands = (kPerBand + kPerBandColumn * canvas_.width()) *
                 static_cast<double>(edges.size());
  for (const Fill& f : fills_) {
    direct += kPerFill + kPerRow * f.r.height();
    const auto top = std::lower_bound(edges.begin(), edges.end(), f.r.top());
    const auto end = std::lower_bound(top, edges.end(), f.r.bottom() + 1);
    bands += kPerPixel * f.r.width() * static_cast<double>(end - top);
  }
  return bands < direct;
}

void RectLayer::paintFills() {
  if (fills_.empty()) return;
  const bool antialiased = painter_.testRenderHint(QPainter::Antialiasing);
  Smooth(painter_, false);
  const std::vector<int> rows = edges();
  if (!bandsPay(rows)) {
    for (const Fill& f : fills_) {
      painter_.fillRect(f.r, QColor::fromRgba(f.argb));
    }
  } else {
    std::vector<std::uint32_t> row;
    eachBand(rows,
             [&](int y0, int y1, const std::vector<std::size_t>& covering) {
               paintBand(y0, y1, covering, row);
             });
  }
  Smooth(painter_, antialiased);
  fills_.clear();
}

void RectLayer::paintBand(int y0, int y1,
                          const std::vector<std::size_t>& covering,
                          std::vector<std::uint32_t>& row) {
  int x0 = fills_[covering.front()].r.left();
  int x1 = fills_[covering.front()].r.right() + 1;
  for (std::size_t i : covering) {
    x0 = std::min(x0, fills_[i].r.left());
    x1 = std::max(x1, fills_[i].r.right() + 1);
  }
  // The last fill over a pixel gives its colour; 0 (no alpha) where none
  // covers it, as every fill's colour is opaque.
  const int width = x1 - x0;
  row.assign(std::size_t(width), 0);
  for (std::size_t i : covering) {
    const QRect& r = fills_[i].r;
    std::fill_n(row.begin() + (r.left() - x0), r.width(), fills_[i].argb);
  }
  // The band's rows are alike: up to a buffer's worth of them is made and
  // each run of covered pixels copied from it in one go.
  const int chunk = std::max(1, kBufferPixels / width);
  std::vector<std::uint32_t>& buffer = Buffer();
  buffer.resize(
      std::max<std::size_t>(buffer.size(), std::size_t(width) * chunk));
  for (int y = y0; y < y1; y += chunk) {
    const int rows = std::min(chunk, y1 - y);
    for (int k = 0; k < rows; ++k) {
      std::copy(row.begin(), row.end(),
                buffer.begin() + std::size_t(k) * width);
    }
    const QImage block(reinterpret_cast<const uchar*>(buffer.data()), width,
                       rows, width * 4, QImage::Format_RGB32);
    const auto begin = row.begin();
    for (auto a = std::find_if(begin, row.end(), Covered); a != row.end();) {
      const auto b = std::find(a, row.end(), 0u);
      painter_.drawImage(QPoint(x0 + int(a - begin), y), block,
                         QRect(int(a - begin), 0, int(b - a), rows));
      a = std::find_if(b, row.end(), Covered);
    }
  }
}

}  // namespace brevane::ui
