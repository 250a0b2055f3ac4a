#include "app/ui/style/plain_text.h"

#include <QLabel>
#include <QPalette>

namespace brevane::ui {

QString OutsideText(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString PlainToolTip(const QString& text) {
  // Opening with a tag makes Qt take the whole tip as rich text, so the
  // escapes are read back and nothing of the text itself is markup; the
  // white space and line breaks of the text stay.
  return QStringLiteral("<p style='white-space:pre-wrap'>") +
         text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString PlainTitle(const QString& text) {
  QString title = text;
  title.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return title;
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QLabel* PlainLabel(const QString& text, const QFont& font, const QColor& colour,
                   QWidget* parent) {
  QLabel* label = PlainLabel(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

}  // namespace brevane::ui
