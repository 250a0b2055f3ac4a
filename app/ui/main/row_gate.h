// A row of the main window that decides itself whether it shows (a notice
// row, a banner, a card), behind a gate the window opens or closes: the
// gate takes room only while it is open and the row shows, so a closed
// gate or a quiet row adds no spacing to the window's stack.
#pragma once

#include <QWidget>
#include <functional>

namespace brevane::ui {

class RowGate : public QWidget {
  Q_OBJECT

 public:
  // Takes row as its one child; shows, when given, tells whether a row
  // that is not hidden has anything to show (asked whenever the window
  // opens or closes the gate).
  explicit RowGate(QWidget* row, QWidget* parent = nullptr,
                   std::function<bool()> shows = nullptr);

  QWidget& row() const { return *row_; }
  bool open() const { return open_; }
  void setOpen(bool open);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();

  QWidget* row_;
  std::function<bool()> shows_;
  bool open_ = true;
};

}  // namespace brevane::ui
