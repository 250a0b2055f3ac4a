// The banner at the bottom of the live main window that offers or reports
// an update of the app. It decides itself what it shows; until the app
// updates itself there is nothing to offer, so it shows nothing.
#pragma once

#include <QWidget>

namespace brevane::model {
class UpdateController;
}

namespace brevane::ui {

class UpdateBanner : public QWidget {
  Q_OBJECT

 public:
  // Over the app's one update controller unless given another.
  explicit UpdateBanner(model::UpdateController* updates = nullptr,
                        QWidget* parent = nullptr);

  // Whether the banner has anything to say.
  bool shows() const { return false; }
  QSize sizeHint() const override { return {0, 0}; }

 private:
  model::UpdateController& updates_;
};

}  // namespace brevane::ui
