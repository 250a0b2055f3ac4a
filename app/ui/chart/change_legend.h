// The small legend beside the path bar while the chart compares with an
// earlier stop: "Compared with" and that stop, a picker of the other stops
// (the saved scans with a tree before the shown one when a history is
// loaded, else every time stop but now), and the swatches of the chart's
// change marks. It hides itself while nothing is compared or a scan move
// plays.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/ui/style/view_env.h"

class QMenu;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class ChangeLegend : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kHelp[] =
      "A block's orange or blue part is how much of it grew or shrank since "
      "then (from 100 MB). Hatched: space it shares with other folders "
      "(clones and hard links).";
  static constexpr char kApproximateHelp[] =
      " \u2248, a grey part: an approximate change. An incremental scan may "
      "count a new clone twice until the next full scan.";

  // One item of the stop picker: its title and the stop it picks (an
  // index of the history's stops, or of the model's time stops).
  struct Choice {
    std::string title;
    int index = 0;
    bool history = false;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

  ChangeLegend(model::AppModel& model, ViewEnv env, QWidget* parent = nullptr);

  // Whether anything shows: a compared stop and no scan move.
  static bool shows(const model::AppModel& model);
  static std::vector<Choice> choices(const model::AppModel& model);
  // Compares with the choice's stop.
  static void choose(model::AppModel& model, const Choice& choice);

  // "Compared with " and the compared stop.
  QString pickerText() const;
  // The picker's area, in widget coordinates.
  QRectF pickerRect() const;
  // The picker's menu, built afresh from the model; none when menus are
  // not native. Owned by the legend.
  QMenu* pickerMenu();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void modelChanged();

  model::AppModel& model_;
  const ViewEnv env_;
  QMenu* menu_ = nullptr;
};

}  // namespace brevane::ui
