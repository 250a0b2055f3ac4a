// The small drawn pieces of the explain panel: a path elided in the middle
// to the room it gets, a fact chip, the size text with its free-colour
// underline and the chevron toggle of the full verdict.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "app/chart/tokens.h"

namespace brevane::ui::ExplainParts {

// One line of monospaced 11 px text in ink2; when the row is narrower than
// the text, its middle gives way to "…".
class MiddleElided : public QWidget {
  Q_OBJECT

 public:
  MiddleElided(const QString& text, const kit::Tokens::Palette& t,
               QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  // The text as drawn at the current width.
  QString shown() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor colour_;
};

// "name value" in monospaced 11 px (name ink, value ink2), 7 px in from
// the sides and 5 px from top and bottom, outlined in rule. Narrower than
// its text, the value ends in "…" and the tooltip holds the whole text.
class Chip : public QWidget {
  Q_OBJECT

 public:
  Chip(const QString& name, const QString& value, const kit::Tokens::Palette& t,
       QWidget* parent = nullptr);
  const QString& name() const { return name_; }
  const QString& value() const { return value_; }
  // The value as drawn at the current width.
  QString shownValue() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString name_;
  QString value_;
  kit::Tokens::Palette t_;
};

// 13 px medium text underlined by a 2 px bar of free, 4 px below the
// text's own frame; the widget keeps room for the bar on both sides so the
// text stays centred in its row.
class UnderlinedSize : public QLabel {
  Q_OBJECT

 public:
  UnderlinedSize(const kit::Tokens::Palette& t, QWidget* parent = nullptr);
  static constexpr int kUnderlineDrop = 4;
  static constexpr int kUnderlineHeight = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor free_;
};

// "›  Full verdict" or "⌄  Full verdict": a chevron at 9 px semibold and
// the words in monospaced 12 px, both ink2, with no chrome.
class VerdictToggle : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr char kTitle[] = "Full verdict";
  VerdictToggle(const kit::Tokens::Palette& t, QWidget* parent = nullptr);
  void setExpanded(bool expanded);
  bool expanded() const { return expanded_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor ink2_;
  bool expanded_ = false;
};

}  // namespace brevane::ui::ExplainParts
