// The banner at the bottom of the live main window through which the user
// sees and answers the manual update path: the offer of a release (Later,
// Install and Relaunch on Return), the install's progress, "up to date",
// or the failure. It draws the update controller's state and holds none of
// its own; idle and checking show nothing.
#pragma once

#include <QWidget>
#include <functional>

#include "app/state/update_controller.h"

class QLabel;
class QHBoxLayout;

namespace brevane::ui {

class PanelButton;
class BannerNotes;
class BannerSpinner;

class UpdateBanner : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 720;
  static constexpr int kNotesLines = 4;

  // Over the app's one update controller unless given another; reduced
  // tells whether the desktop asks for less motion (the spinner stands).
  explicit UpdateBanner(model::UpdateController* updates = nullptr,
                        QWidget* parent = nullptr,
                        std::function<bool()> reduced = {});

  // Whether the banner has anything to say.
  bool shows() const;
  // Its size in a window this wide: at most 720, the whole inset by 16.
  QSize sizeFor(int offeredWidth) const;
  QSize sizeHint() const override;

  // The lines and buttons shown (tests).
  QString mainLine() const;
  QString notes() const;
  QStringList buttons() const;
  bool spins() const;

 signals:
  // The banner's size or visibility changed; the host places it again.
  void relayout();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();

  model::UpdateController& updates_;
  QLabel* main_;
  BannerNotes* notes_;
  BannerSpinner* spinner_;
  QHBoxLayout* controls_;
  QList<PanelButton*> buttons_;
};

}  // namespace brevane::ui
