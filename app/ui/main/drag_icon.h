// A file's icon that drags out of the app as that file (a URI list), for
// the Full Disk Access tiles: the user drops it into the list of apps the
// system lets read everything. A file that is gone drags nothing.
#pragma once

#include <QString>
#include <QWidget>

namespace brevane::ui {

class DragIcon : public QWidget {
  Q_OBJECT

 public:
  DragIcon(const QString& path, int size, QWidget* parent = nullptr);
  const QString& path() const { return path_; }
  QSize sizeHint() const override { return {size_, size_}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  const QString path_;
  const int size_;
  QPoint pressedAt_;
  bool pressed_ = false;
};

}  // namespace brevane::ui
