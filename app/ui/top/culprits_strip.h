// The one-line row under the top bar that says what grew in the growth
// window compared against: "Growth 24 h", the total, and a chip per
// culprit (a folder, unaccounted space, local snapshots, swap) in the
// engine's order, as many as fit; a more chip sums up the rest. Clicking a
// folder's chip zooms the chart to that folder. Every part is tagged for
// the layout measurement: "label", "total", "chip.N" and "more".
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/records/growth_records.h"

class QLabel;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class CulpritChip;
class MoreChip;

class CulpritsStrip : public QWidget {
  Q_OBJECT

 public:
  // The row's height in the main window, and the space between its parts.
  static constexpr int kHeight = 22;
  static constexpr int kSpacing = 8;

  CulpritsStrip(model::AppModel& model, bool interactive,
                QWidget* parent = nullptr);
  ~CulpritsStrip() override;

  // The path named from the home folder, or from the scanned root when
  // it lies outside home but inside root. Main thread only (it asks the
  // desktop entries for application names).
  static std::string placeName(const std::string& path,
                               const std::optional<std::string>& root);
  static std::string placeName(const std::string& path,
                               const std::optional<std::string>& root,
                               const std::string& home);
  // The chip's name and its extra note.
  static std::pair<std::string, std::optional<std::string>> chipText(
      const kit::Culprit& culprit, const std::optional<std::string>& root);
  static std::string helpText(const kit::Culprit& culprit);

  // How many chips a row shows: the first of the candidate rows for all,
  // one fewer, ... no chips whose width fits available (rowWidths[n] is
  // the width of the row with n chips); none fitting gives 0.
  static std::size_t choose(const std::vector<int>& rowWidths, int available);

  // The parts of the row as built for the model.
  std::size_t shown() const { return shown_; }
  QLabel& label() const { return *label_; }
  QLabel* total() const { return total_; }
  QLabel* note() const { return note_; }
  const std::vector<CulpritChip*>& chips() const { return chips_; }
  MoreChip& more() const { return *more_; }
  // The width of the row for each number of chips, from font metrics.
  const std::vector<int>& rowWidths() const { return rowWidths_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, kHeight}; }

  // Builds the row again from the model.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Chooses the chips that fit the width and places every part.
  void place();

  model::AppModel& model_;
  const bool interactive_;
  std::vector<kit::Culprit> culprits_;
  QLabel* label_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* note_ = nullptr;
  std::vector<CulpritChip*> chips_;
  MoreChip* more_ = nullptr;
  std::vector<int> rowWidths_;
  std::size_t shown_ = 0;
};

}  // namespace brevane::ui
