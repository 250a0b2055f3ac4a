// The flat pig inside other views, at a body fatness (0...1) and a height
// in pixels, drawn in the colour its host gives (the foreground of where it
// sits), as the template pig of the menu bar is. A picture only: it takes
// no input and says nothing to assistive technology.
#pragma once

#include <QColor>
#include <QWidget>

namespace brevane::ui {

class PigView : public QWidget {
  Q_OBJECT

 public:
  PigView(double fatness, double height, QColor colour,
          QWidget* parent = nullptr);

  // A host that follows the disk redraws the same pig at a new girth or
  // in a new colour.
  void set(double fatness, QColor colour);
  double fatness() const { return fatness_; }
  const QColor& colour() const { return colour_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fatness_;
  double height_;
  QColor colour_;
};

}  // namespace brevane::ui
