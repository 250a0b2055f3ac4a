// A layout that places its items left to right at their preferred sizes
// and starts a new line where the next one would pass the right edge, as
// words wrap; an item wider than a whole line gets the line's width. Its
// height follows from the width it gets.
#pragma once

#include <QLayout>
#include <QList>

namespace brevane::ui {

class FlowLayout : public QLayout {
 public:
  // spacing: between items on a line; lineSpacing: between lines.
  FlowLayout(int spacing, int lineSpacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in rect (moving them when place is set) and
  // returns the height they take.
  int lay(const QRect& rect, bool place) const;

  QList<QLayoutItem*> items_;
  int spacing_;
  int lineSpacing_;
};

}  // namespace brevane::ui
