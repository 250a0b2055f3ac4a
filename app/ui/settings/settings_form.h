// What the Settings window's form is built of: a section (a framed box of
// rows), the titled row with its note and control, and the texts of a
// note (11 px, secondary) and of a problem (11 px, red). Notes and
// problems wrap onto as many lines as they need and are never cut.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/chart/tokens.h"

class QLabel;
class QVBoxLayout;

namespace brevane::ui {

// The problems' one red, fixed in sRGB.
inline const QColor kProblemRed{229, 57, 53};

// A plain label in the note style.
QLabel* SettingsNote(const QString& text, const kit::Tokens::Palette& t);
// A plain label in the problem style.
QLabel* SettingsProblem(const QString& text);
// A row's title: 13 px ink, one line.
QLabel* SettingsTitle(const QString& text, const kit::Tokens::Palette& t);

// A framed section; rows go into its column.
class SettingsSection : public QWidget {
 public:
  explicit SettingsSection(const kit::Tokens::Palette& t,
                           QWidget* parent = nullptr);
  QVBoxLayout& column() const { return *column_; }

 private:
  QVBoxLayout* column_;
};

// The title over its note at the left, the control at the right, top
// aligned with the title's line. An empty note leaves the title alone.
QWidget* SettingsRow(const QString& title, const QString& note,
                     QWidget* control, const kit::Tokens::Palette& t);

}  // namespace brevane::ui
