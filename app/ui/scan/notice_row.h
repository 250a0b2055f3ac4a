// What the two notice rows under the chart share: a one-line row of texts
// and small buttons, rebuilt from the model whenever one of the values it
// follows changes, hidden (taking no room) when it has nothing to say.
// A row is rebuilt while a click of one of its own buttons may still be on
// the stack (a Scan now changes the scan state at once), so the old
// contents leave the layout at once and are deleted later.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "app/chart/tokens.h"

class QHBoxLayout;
class QLabel;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class NoticeButton;

// One line of plain text of a notice row, in the font and colour given.
QLabel* NoticeText(const QString& text, const QFont& font, const QColor& colour,
                   QWidget* parent);

class NoticeRow : public QWidget {
  Q_OBJECT

 public:
  // The model's change signals a row follows.
  using Follows = std::initializer_list<void (model::AppModel::*)()>;

  // The row's texts and button titles, in order, as shown.
  QStringList texts() const;
  std::vector<NoticeButton*> buttons() const;
  // Builds the row again from the model (the past-scan help texts follow
  // the model's pastDrawn, which no signal announces).
  void refresh();

 protected:
  // A subclass's constructor calls refresh() once it is complete.
  NoticeRow(model::AppModel& model, kit::Tokens::Palette t, Follows follows,
            QWidget* parent);
  // Fills the emptied row; false, having added nothing, when there is
  // nothing to show.
  virtual bool build(QHBoxLayout& row) = 0;

  model::AppModel& model_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
