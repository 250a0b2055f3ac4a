// The View menu's history items: earlier and later shown scan ("[" and
// "]"), earlier and later compared scan ("{" and "}") and "Back to Now".
// Their enabled states follow the model's history. While an editable text
// input has the keyboard focus, the four bracket items type their bracket
// into it instead of stepping, whether they fire by key or by a click.
#pragma once

#include <QObject>
#include <array>

class QAction;
class QMenu;
class QWidget;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class HistoryCommands : public QObject {
  Q_OBJECT

 public:
  enum Item { earlier, later, compareEarlier, compareLater, backToNow };

  // Appends a divider and the five items to menu; the items live as long
  // as the menu.
  HistoryCommands(model::AppModel& model, QMenu& menu);

  QAction* action(Item item) const { return actions_[item]; }

  // Types character into the focus widget when it is an editable text
  // input (a line edit, text edit or plain text edit that is not read
  // only), replacing its selection; false when it is none.
  static bool typeInto(QWidget* focus, QChar character);

 private:
  void fire(Item item);
  void modelChanged();

  model::AppModel& model_;
  std::array<QAction*, 5> actions_{};
};

}  // namespace brevane::ui
