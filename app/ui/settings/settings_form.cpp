/*
 * Builds the widgets that the settings sections share: wrapping notes and problems, one-line
 * titles, framed sections and rows. Notes and problems come from one helper and differ in colour
 * and in a dynamic property, by which the settings view later finds them again. A row is returned
 * without a parent, so the layout it is added to takes it over.
 */
#include "app/ui/settings/settings_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/surface_box.h"

namespace brevane::ui {
namespace {

QLabel* Wrapping(const QString& text, const QColor& colour) {
  QLabel* label = PlainLabel(text, Fonts::sans(11), colour, nullptr);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

}  // namespace

QLabel* SettingsNote(const QString& text, const kit::Tokens::Palette& t) {
  QLabel* label = Wrapping(text, Colour(t.ink2));
  label->setProperty("settingsNote", true);
  return label;
}

QLabel* SettingsProblem(const QString& text) {
  QLabel* label = Wrapping(text, kProblemRed);
  label->setProperty("settingsProblem", true);
  return label;
}

QLabel* SettingsTitle(const QString& text, const kit::Tokens::Palette& t) {
  return PlainLabel(text, Fonts::sans(13), Colour(t.ink), nullptr);
}

SettingsSection::SettingsSection(const kit::Tokens::Palette& t, QWidget* parent)
    : QWidget(parent) {
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  auto* box = new SurfaceBox(t, this);
  frame->addWidget(box);
  column_ = new QVBoxLayout(box);
  column_->setContentsMargins(14, 12, 14, 12);
  column_->setSpacing(8);
}

QWidget* SettingsRow(const QString& title, const QString& note,
                     QWidget* control, const kit::Tokens::Palette& t) {
  auto* row = new QWidget();
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  texts->addWidget(SettingsTitle(title, t));
  if (!note.isEmpty()) texts->addWidget(SettingsNote(note, t));
  // The texts take the spare width, which keeps the control at the right edge and lets a long note
  // wrap beside it.
  line->addLayout(texts, 1);
  // A null control leaves a row of texts alone.
  if (control != nullptr) line->addWidget(control, 0, Qt::AlignTop);
  return row;
}

}  // namespace brevane::ui
