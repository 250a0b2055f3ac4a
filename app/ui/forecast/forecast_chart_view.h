// The forecast card's chart: its own painter layer over the card's values.
// The past runs from the window's first sample to now on the left 55 %, a
// break follows, and the next seven days fill the rest; the vertical range
// is the card's. It draws the grid and both axes' labels, then the marks
// (fan, history, other windows, projection, break, limits, crossing or
// off-chart arrow, numbered jumps) clipped to the plot, and the readout of
// the sample under the pointer. The pointer is tracked only when
// interactive; the reveal uncovers the chart from the leading edge.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "app/chart/tokens.h"
#include "app/ui/forecast/forecast_card.h"
#include "app/ui/forecast/forecast_plot.h"

namespace brevane::ui {

class ForecastChartView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 280;

  ForecastChartView(const ForecastCard& card,
                    const kit::Tokens::Palette& palette, bool interactive,
                    QWidget* parent = nullptr);

  // Keeps the picture as it stands, for a fade into the next card.
  void holdPicture();
  // The card changed (window, series or space): repaint from it. With
  // fade, the held picture fades out over 0.4 s while the new one comes in.
  void cardChanged(bool fade);
  bool fading() const;
  // The share of the width uncovered from the leading edge.
  void setReveal(double reveal);
  double reveal() const { return reveal_; }

  // The time under the pointer; the readout shows for times up to now.
  const std::optional<double>& hover() const { return hover_; }
  void setHover(std::optional<double> hover);
  // The readout's sample time, when one is drawn.
  std::optional<double> readoutTime() const;
  // The plot's rectangle for the current size and card.
  ForecastPlot plot() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void paintLayer(QPainter& painter) const;

  const ForecastCard& card_;
  const kit::Tokens::Palette& palette_;
  const bool interactive_;
  std::optional<double> hover_;
  double reveal_ = 1;
  QPixmap before_;  // the picture a window change fades out
  QImage layer_;    // all but the readout; empty until painted
  QVariantAnimation fade_;
};

}  // namespace brevane::ui
