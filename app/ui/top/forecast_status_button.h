// The top bar's forecast status: a mark coloured by the forecast's tone,
// the outlook in words ("Full in ~3 hours at the 24 h rate", or
// "Forecast: collecting history" without a forecast) with the graph
// glyph, and under it the last-scan line. Clicking it asks the model to
// show the forecast, also off screen: it only sets a flag of the model.
// Its texts are the row's give: when the window is narrow they are cut at
// the end rather than pushing the buttons after them out of the window.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>
#include <string>

#include "app/chart/tokens.h"
#include "app/records/growth_records.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class ForecastStatusButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr char kCollecting[] = "Forecast: collecting history";
  static constexpr char kHelp[] = "Show the forecast as a graph";

  ForecastStatusButton(model::AppModel& model, kit::Tokens::Palette t,
                       QWidget* parent = nullptr);

  // The mark's colour for the forecast's tone of today's rate: rule for
  // none and ok, ink2 for watch, signal for warn and critical.
  static QColor markColour(const std::optional<kit::Forecast>& forecast,
                           const kit::Tokens::Palette& t);
  // The outlook in words for the window on show.
  static std::string bannerText(const model::AppModel& model);

  const QString& banner() const { return banner_; }
  const QString& status() const { return status_; }
  const QColor& mark() const { return mark_; }
  // Takes the model's values again.
  void refresh();

  // The texts as drawn at the button's width: in a narrow window both are
  // cut at the end, the mark and the glyph stay whole.
  QString shownBanner() const;
  QString shownStatus() const;

  // Both lines whole.
  QSize sizeHint() const override;
  // The mark, the glyph and a few characters of each line.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  model::AppModel& model_;
  const kit::Tokens::Palette t_;
  QString banner_;
  QString status_;
  QColor mark_;
};

}  // namespace brevane::ui
