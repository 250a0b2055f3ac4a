// The notice row of the whole-drive view, at its top level only: the
// folders no scan has covered yet, the first six of them, each with a
// "Scan now". Nothing says how many more there are. With nothing to say
// the row is hidden and takes no room.
#pragma once

#include <QWidget>
#include <vector>

#include "kit/tokens.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class NoticeButton;

class NeverScannedRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kShown = 6;
  static constexpr char kCountedHelp[] =
      "Its space is counted in Unaccounted until it's scanned.";

  NeverScannedRow(model::AppModel& model, kit::Tokens::Palette t,
                  QWidget* parent = nullptr);

  // Whether the row has anything to show for the model's state.
  static bool shows(const model::AppModel& model);

  QStringList texts() const;
  std::vector<NoticeButton*> buttons() const;
  void refresh();

 private:
  model::AppModel& model_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
