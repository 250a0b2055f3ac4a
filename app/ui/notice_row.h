// The parts the two notice rows under the chart share: their one-line
// texts, and the rebuilding of a row's contents when the model changes.
// A row is rebuilt while a click of one of its own buttons may still be
// on the stack (a Scan now changes the scan state at once), so the old
// contents leave the layout at once and are deleted later.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QLayout;
class QWidget;

namespace brevane::ui {

class NoticeButton;

// One line of plain text of a notice row, in the font and colour given.
QLabel* NoticeText(const QString& text, const QFont& font, const QColor& colour,
                   QWidget* parent);

// Shows the row in its host, or hides it so that it takes no room. A row
// without a host is left as it is: a render draws it unshown.
void ShowNoticeRow(QWidget& row, bool shows);

// Takes every item out of the row and deletes its widgets later.
void ClearNoticeRow(QLayout& row);

// The texts and button titles of the row, in layout order.
QStringList NoticeRowTexts(const QWidget& row);
// The row's buttons, in layout order.
std::vector<NoticeButton*> NoticeRowButtons(const QWidget& row);

}  // namespace brevane::ui
