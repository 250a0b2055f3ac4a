// Outside text (file names, paths, labels, verdicts, engine errors) shown
// exactly as it is. Qt reads markup and mnemonics into text in three
// places: labels guess rich text, tooltips render rich text whenever the
// text looks like markup, and a "&" in a button or menu text marks the next
// letter as its Alt shortcut ("R&D" would show an underlined D).
#pragma once

#include <QString>
#include <string_view>

class QColor;
class QFont;
class QLabel;
class QWidget;

namespace brevane::ui {

// UTF-8 from outside; ill-formed bytes become U+FFFD.
QString OutsideText(std::string_view utf8);

// A tooltip that shows text literally, as rich text that escapes it.
QString PlainToolTip(const QString& text);

// A button or menu title that shows text literally: every "&" doubled.
QString PlainTitle(const QString& text);

// A label that never reads its text as markup.
QLabel* PlainLabel(const QString& text, QWidget* parent = nullptr);
// The same in a font and a text colour of its own.
QLabel* PlainLabel(const QString& text, const QFont& font, const QColor& colour,
                   QWidget* parent);

}  // namespace brevane::ui
