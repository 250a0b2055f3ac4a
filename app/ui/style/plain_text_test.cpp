#include "app/ui/style/plain_text.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <memory>
#include <string>

#include "app/records/node_name.h"

namespace brevane::ui {
namespace {

// Texts from outside that Qt would otherwise read as markup or mnemonics,
// or that are long or not UTF-8.
std::vector<QString> OutsideTexts() {
  return {QStringLiteral("<b>x</b>"), QStringLiteral("R&D"),
          QString(300, QLatin1Char('n')),
          OutsideText(kit::NodeName("caf\xE9 <&>").display()),
          QStringLiteral("a && b\nc")};
}

TEST(PlainTextTest, ToolTipsShowTheTextItself) {
  for (const QString& text : OutsideTexts()) {
    const QString tip = PlainToolTip(text);
    EXPECT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
    QTextDocument doc;
    doc.setHtml(tip);
    EXPECT_EQ(doc.toPlainText(), text) << tip.toStdString();
  }
}

TEST(PlainTextTest, TitlesHaveNoShortcutAndShowEveryAmpersand) {
  for (const QString& text : OutsideTexts()) {
    QPushButton button(PlainTitle(text));
    EXPECT_TRUE(button.shortcut().isEmpty()) << text.toStdString();
    QAction action(PlainTitle(text));
    EXPECT_EQ(QKeySequence::mnemonic(action.text()), QKeySequence());
    // The text a menu shows once Qt has read its mnemonics.
    EXPECT_EQ(action.iconText(), text);
  }
}

TEST(PlainTextTest, LabelsNeverReadMarkup) {
  for (const QString& text : OutsideTexts()) {
    std::unique_ptr<QLabel> label(PlainLabel(text));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
  }
}

TEST(PlainTextTest, IllFormedUTF8ShowsAReplacementCharacter) {
  EXPECT_EQ(OutsideText("caf\xE9"), QStringLiteral("caf\uFFFD"));
  EXPECT_EQ(OutsideText("R&D"), QStringLiteral("R&D"));
}

}  // namespace
}  // namespace brevane::ui
