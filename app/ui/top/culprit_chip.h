// The chips of the growth strip. A culprit's chip: a dot (hollow while the
// growth is approximate), the place's name (cut in the middle beyond
// 230 px), its growth, and the extra and "approximate" notes, in a capsule.
// The more chip sums up the culprits that did not fit: "+3 more". Each
// knows its width before it is built, so the strip can choose how many
// chips fit without building any.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "app/records/growth_records.h"

namespace brevane::ui {

// What a culprit's chip shows and its size, from the texts alone.
struct CulpritChipLook {
  QString name;
  // The name as drawn: cut in the middle to fit nameWidth.
  QString shownName;
  QString growth;
  std::optional<QString> extra;
  bool unsure = false;
  QString help;
  int nameWidth = 0;
  QSize size;

  static constexpr int kMaxNameWidth = 230;
  static CulpritChipLook of(const kit::Culprit& culprit,
                            const std::optional<std::string>& root);
};

class CulpritChip : public QAbstractButton {
  Q_OBJECT

 public:
  // zooms: a click zooms the chart to the culprit's folder.
  CulpritChip(CulpritChipLook look, bool zooms, QWidget* parent = nullptr);

  const CulpritChipLook& look() const { return look_; }
  bool zooms() const { return zooms_; }
  QSize sizeHint() const override { return look_.size; }
  QSize minimumSizeHint() const override { return look_.size; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const CulpritChipLook look_;
  const bool zooms_;
};

class MoreChip : public QWidget {
  Q_OBJECT

 public:
  explicit MoreChip(QWidget* parent = nullptr);

  // "+n more" and the help of the culprits it stands for.
  static QString text(std::size_t n);
  static QSize sizeFor(std::size_t n);
  void set(const std::vector<kit::Culprit>& rest);
  const QString& text() const { return text_; }
  QSize sizeHint() const override { return sizeFor(count_); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::size_t count_ = 0;
  QString text_;
};

}  // namespace brevane::ui
