/*
 * Keeps a one-line row in step with the model: signals lead to refresh(), which empties the layout
 * and lets the subclass's build() fill it again. texts() and buttons() hold no list of their own
 * but walk the current layout, so they reflect the last rebuild.
 */
#include "app/ui/scan/notice_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <functional>

#include "app/model/app_model.h"
#include "app/ui/style/notice_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {
namespace {

// Every widget of the layout and its nested layouts, in order.
void EachNoticeWidget(const QLayout& layout,
                      const std::function<void(QWidget&)>& visit) {
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    if (QWidget* widget = item->widget()) {
      visit(*widget);
      // The widget comes before its contents, so the parts of a group are found in reading order.
      // A stretch is neither widget nor layout and is passed over.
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

NoticeRow::NoticeRow(model::AppModel& model, kit::Tokens::Palette t,
                     Follows follows, QWidget* parent)
    : QWidget(parent), model_(model), t_(t) {
  TakeTokenPalette(*this, t_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // Only connected here: build() is pure virtual, so the first refresh() must wait for the
  // subclass.
  for (auto changed : follows) {
    connect(&model_, changed, this, &NoticeRow::refresh);
  }
}

QStringList NoticeRow::texts() const {
  QStringList texts;
  EachNoticeWidget(*layout(), [&](QWidget& widget) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) texts << label->text();
    if (auto* button = qobject_cast<NoticeButton*>(&widget))
      texts << button->title();
  });
  return texts;
}

// The pointers are good only until a later refresh(), which schedules these buttons for deletion.
std::vector<NoticeButton*> NoticeRow::buttons() const {
  std::vector<NoticeButton*> buttons;
  EachNoticeWidget(*layout(), [&](QWidget& widget) {
    if (auto* button = qobject_cast<NoticeButton*>(&widget))
      buttons.push_back(button);
  });
  return buttons;
}

void NoticeRow::refresh() {
  // The cast holds because the constructor installs a QHBoxLayout.
  auto& row = *static_cast<QHBoxLayout*>(layout());
  while (QLayoutItem* item = row.takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Until the event loop deletes it, the widget is still a child of the row and would be drawn
      // over the new contents.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt() hands over the item, and deleting it leaves its widget alone.
    delete item;
  }
  if (!build(row)) {
    hide();
    return;
  }
  row.addStretch(1);
  // A row without a host is left as it is: a render draws it unshown.
  if (parentWidget() != nullptr) show();
}

}  // namespace brevane::ui
