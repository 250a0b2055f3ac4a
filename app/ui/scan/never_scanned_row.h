// The notice row of the whole-drive view, at its top level only: the
// folders no scan has covered yet, the first six of them, each with a
// "Scan now". Nothing says how many more there are. With nothing to say
// the row is hidden and takes no room.
#pragma once

#include "app/ui/scan/notice_row.h"

namespace brevane::ui {

class NeverScannedRow : public NoticeRow {
  Q_OBJECT

 public:
  static constexpr int kShown = 6;
  static constexpr char kCountedHelp[] =
      "Its space is counted in Unaccounted until it's scanned.";

  NeverScannedRow(model::AppModel& model, kit::Tokens::Palette t,
                  QWidget* parent = nullptr);

  // Whether the row has anything to show for the model's state.
  static bool shows(const model::AppModel& model);

 protected:
  bool build(QHBoxLayout& row) override;
};

}  // namespace brevane::ui
