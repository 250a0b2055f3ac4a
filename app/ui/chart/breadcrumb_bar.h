// The one-line path above the chart: the folders from the top of what is
// loaded (crumbs above the loaded root included) down to the focused one.
// Every crumb but the current one navigates back to its folder. In the
// whole-drive view the drive's crumb carries a drive symbol and a short
// second text. A very long name is cut in the middle with "…", and when
// the row is wider than the bar the names give way, the current one last.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class BreadcrumbBar : public QWidget {
  Q_OBJECT

 public:
  // One drawn piece of the bar, left to right.
  struct Piece {
    enum class Kind { separator, drive, label, secondary };
    Kind kind = Kind::label;
    QRectF rect;
    QString text;
    QColor colour;
    int crumb = 0;  // position in the model's crumb items
    bool clickable = false;
  };

  explicit BreadcrumbBar(model::AppModel& model, QWidget* parent = nullptr);

  // The bar's pieces for a row of this height, from the model as it is,
  // fitted to width when it is positive.
  static std::vector<Piece> layout(const model::AppModel& model, double height,
                                   double width = 0);
  // The crumb whose clickable label is under the point.
  std::optional<int> crumbAt(const QPointF& point) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, 18); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void modelChanged();

  model::AppModel& model_;
  std::vector<Piece> pieces_;
};

}  // namespace brevane::ui
