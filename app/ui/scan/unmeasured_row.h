// The notice row under the chart that names the folders directly inside
// the focus that the shown scan did not measure, each with its reason and
// an action: "Review…" for a folder the scan had no access to, "Scan now"
// for one it never listed, none for an excluded one. Six at most, then
// "+N more". With nothing to say the row is hidden and takes no room.
#pragma once

#include <string>
#include <vector>

#include "app/ui/scan/notice_row.h"

namespace brevane::ui {

class UnmeasuredRow : public NoticeRow {
  Q_OBJECT

 public:
  static constexpr int kShown = 6;
  // This platform asks no one: a folder is unmeasured because the
  // account may not read it.
  static constexpr char kReviewHelp[] =
      "Brevane can't read this folder. Review shows what it may read.";

  UnmeasuredRow(model::AppModel& model, kit::Tokens::Palette t,
                QWidget* parent = nullptr);

  // The unmeasured children of the focus; none without a tree or a focus
  // in it.
  static std::vector<std::string> unmeasured(const model::AppModel& model);

 protected:
  bool build(QHBoxLayout& row) override;
};

}  // namespace brevane::ui
