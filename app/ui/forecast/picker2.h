// The small segmented control of the forecast card: text options in a thin
// outlined box, the selected one drawn inverted. It owns no selection: the
// host gives the options and the selected text, hears `picked` with the
// clicked option's index and passes back a new selection. Options are
// matched by text, so two equal texts are both drawn selected; a disabled
// picker is drawn at 40 % and takes no clicks.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "app/chart/tokens.h"

namespace brevane::ui {

class Picker2 : public QWidget {
  Q_OBJECT

 public:
  Picker2(std::vector<QString> options, QString selected,
          const kit::Tokens::Palette& palette, QWidget* parent = nullptr);

  void setSelected(const QString& selected);
  const QString& selected() const { return selected_; }
  const std::vector<QString>& options() const { return options_; }
  // The option's box in the widget, for tests that click it.
  QRectF optionRect(std::size_t index) const;

  QSize sizeHint() const override;

 signals:
  void picked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::vector<QString> options_;
  QString selected_;
  const kit::Tokens::Palette& palette_;
  std::vector<double> widths_;
};

}  // namespace brevane::ui
