// The main window's two sheets, as window-modal dialogs over it: the
// explain panel while the model holds an explain sheet, and the
// permissions review while a review is open and not being decided inline.
// Closing the explain dialog in any way (Done, Return, Escape, the
// window's close button) clears the model's explain sheet; dismissing the
// review calls closeReview(). Off screen no sheet is ever presented.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class MainSheets : public QObject {
  Q_OBJECT

 public:
  static constexpr char kExplainTitle[] = "Explain";
  static constexpr char kReviewTitle[] = "Permissions";

  // What the explain panel is told of the disk, in bytes: the capacity (0
  // when unknown) and the part in use (capacity minus the smaller of the
  // available bytes and the capacity; the whole capacity when the
  // available bytes are unknown).
  struct DiskUse {
    double used = 0;
    double capacity = 0;
  };
  static DiskUse diskUse(const model::AppModel& model);

  // host: the view whose window the dialogs cover.
  MainSheets(model::AppModel& model, bool interactive, QWidget& host);
  ~MainSheets() override;

  // The dialog on screen, or none.
  QDialog* explainDialog() const { return explain_; }
  QDialog* reviewDialog() const { return review_; }

  // Follows the model: presents, replaces or closes each sheet.
  void refresh();

 private:
  void refreshExplain();
  void refreshReview();

  model::AppModel& model_;
  const bool interactive_;
  QWidget& host_;
  QPointer<QDialog> explain_;
  // The sheet the explain dialog shows, by its id: a new sheet gets a
  // fresh panel.
  QString explainID_;
  QPointer<QDialog> review_;
};

}  // namespace brevane::ui
