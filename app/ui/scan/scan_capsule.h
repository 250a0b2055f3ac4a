// The scanning state of the top bar's scan slot: a small outlined capsule
// of a 13 px progress ring, one line of status ("Scanning… ~3 min",
// "Saving…") and a cancel cross whose 18 px hit area reaches past its
// 10 px of layout. Its help text names the kind of scan, the folder and the
// folders done.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <string>

#include "app/chart/tokens.h"
#include "app/state/scan_state.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class SpinDriver;

// The capsule's cancel cross: the xmark glyph, no chrome.
class CancelCross : public QAbstractButton {
  Q_OBJECT

 public:
  CancelCross(kit::Tokens::Palette t, QWidget* parent);
  QSize sizeHint() const override { return QSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const kit::Tokens::Palette t_;
};

class ScanCapsule : public QWidget {
  Q_OBJECT

 public:
  // interactive false: the cross does nothing and the ring stands still.
  ScanCapsule(model::AppModel& model, bool interactive, kit::Tokens::Palette t,
              QWidget* parent = nullptr);

  // "Incremental scan of ~/src · 812 of ~4,100 folders".
  static std::string helpText(const model::ScanState& scan);
  // The status line as drawn, elided to fit.
  QString statusLine() const;

  void setScan(model::ScanState scan);
  const model::ScanState& scan() const { return scan_; }
  CancelCross& cancelCross() const { return *cross_; }
  const SpinDriver& driver() const { return *driver_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The status text's width within the 196 px slot.
  double textWidth() const;
  QRectF ringBox() const;

  model::AppModel& model_;
  const bool interactive_;
  const kit::Tokens::Palette t_;
  model::ScanState scan_;
  CancelCross* cross_ = nullptr;
  SpinDriver* driver_ = nullptr;
};

}  // namespace brevane::ui
