/*
 * Builds the history items of a menu from one table and keeps them in step with the model. A table
 * row's index is also its Item value and its place in actions_, so the three must keep one order.
 * A triggered action goes to fire(), which types the bracket or moves a scan, and the model's
 * historyChanged signal leads to modelChanged(), which enables or disables the items.
 */
#include "app/ui/history/history_commands.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/model/app_model.h"

namespace brevane::ui {
namespace {

struct CommandSpec {
  const char* title;
  QChar key;  // none for "Back to Now"
};

constexpr std::array<CommandSpec, 5> kCommandSpecs{{
    {"Earlier Scan", '['},
    {"Later Scan", ']'},
    {"Compare With Earlier Scan", '{'},
    {"Compare With Later Scan", '}'},
    {"Back to Now", QChar()},
}};

}  // namespace

HistoryCommands::HistoryCommands(model::AppModel& model, QMenu& menu)
    : QObject(&menu), model_(model) {
  menu.addSeparator();
  for (int i = 0; i < static_cast<int>(kCommandSpecs.size()); ++i) {
    const CommandSpec& spec = kCommandSpecs[static_cast<std::size_t>(i)];
    QAction* action = menu.addAction(spec.title);
    if (!spec.key.isNull())
      action->setShortcut(QKeySequence(QString(spec.key)));
    const auto item = static_cast<Item>(i);
    connect(action, &QAction::triggered, this, [this, item] { fire(item); });
    actions_[static_cast<std::size_t>(i)] = action;
  }
  connect(&model_, &model::AppModel::historyChanged, this,
          &HistoryCommands::modelChanged);
  modelChanged();
}

bool HistoryCommands::typeInto(QWidget* focus, QChar character) {
  const QString text(character);
  // A null focus widget gives null in each of the casts, so the method ends in false.
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    if (line->isReadOnly()) return false;
    line->insert(text);
    return true;
  }
  if (auto* edit = qobject_cast<QTextEdit*>(focus)) {
    if (edit->isReadOnly()) return false;
    // textCursor() returns a copy of the cursor, but inserting through it edits the document
    // itself.
    edit->textCursor().insertText(text);
    return true;
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
    if (plain->isReadOnly()) return false;
    plain->textCursor().insertText(text);
    return true;
  }
  return false;
}

void HistoryCommands::fire(Item item) {
  const QChar key = kCommandSpecs[static_cast<std::size_t>(item)].key;
  // The shortcut takes the bracket before the input sees it, so the character is put in by hand
  // here.
  if (!key.isNull() && typeInto(QApplication::focusWidget(), key)) return;
  switch (item) {
    case earlier:
    case later:
      model_.stepShowing(item == earlier ? -1 : 1);
      return;
    case compareEarlier:
    case compareLater: {
      std::optional<kit::HistoryBar> bar = model_.history();
      if (!bar) return;
      bar->stepCompare(item == compareEarlier ? -1 : 1);
      model_.setHistory(*bar);
      return;
    }
    case backToNow:
      model_.backToNow();
      return;
  }
}

void HistoryCommands::modelChanged() {
  const std::optional<kit::HistoryBar>& bar = model_.history();
  for (int i = earlier; i <= compareLater; ++i) {
    actions_[static_cast<std::size_t>(i)]->setEnabled(bar.has_value());
  }
  // Off without a history and also while the shown scan is already now.
  actions_[static_cast<std::size_t>(backToNow)]->setEnabled(bar &&
                                                            !bar->showingNow());
}

}  // namespace brevane::ui
