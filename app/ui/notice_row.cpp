/*
 * Builds a notice row's labels, shows or hides the row, empties it for a rebuild and reads its
 * contents back. Both readers use one recursive walk over the layout, so a widget taken out by
 * clearing is gone from their results at once, though it still exists. A row without a layout
 * reads as empty.
 */
#include "ui/notice_row.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <functional>

#include "ui/notice_button.h"
#include "ui/plain_text.h"

namespace brevane::ui {
namespace {

// Every widget of the layout and its nested layouts, in order.
void EachNoticeWidget(const QLayout& layout,
                      const std::function<void(QWidget&)>& visit) {
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    if (QWidget* widget = item->widget()) {
      visit(*widget);
      if (widget->layout()) EachNoticeWidget(*widget->layout(), visit);
    } else if (QLayout* inner = item->layout()) {
      EachNoticeWidget(*inner, visit);
    }
  }
}

}  // namespace

QLabel* NoticeText(const QString& text, const QFont& font, const QColor& colour,
                   QWidget* parent) {
  QLabel* label = PlainLabel(text, parent);
  label->setFont(font);
  label->setWordWrap(false);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

void ShowNoticeRow(QWidget& row, bool shows) {
  if (!shows) {
    row.hide();
  } else if (row.parentWidget() != nullptr) {
    // Without a parent, show() would open the row as a window of its own.
    row.show();
  }
}

void ClearNoticeRow(QLayout& row) {
  while (QLayoutItem* item = row.takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // The widget stays a child of its parent until the event loop deletes it, so unless hidden
      // it would go on showing.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt() hands the item to the caller to delete; the widget is not deleted with it.
    delete item;
  }
}

QStringList NoticeRowTexts(const QWidget& row) {
  QStringList texts;
  if (!row.layout()) return texts;
  EachNoticeWidget(*row.layout(), [&](QWidget& widget) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) texts << label->text();
    if (auto* button = qobject_cast<NoticeButton*>(&widget))
      texts << button->title();
  });
  return texts;
}

std::vector<NoticeButton*> NoticeRowButtons(const QWidget& row) {
  std::vector<NoticeButton*> buttons;
  if (!row.layout()) return buttons;
  EachNoticeWidget(*row.layout(), [&](QWidget& widget) {
    if (auto* button = qobject_cast<NoticeButton*>(&widget))
      buttons.push_back(button);
  });
  return buttons;
}

}  // namespace brevane::ui
