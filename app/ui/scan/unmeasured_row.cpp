/*
 * Lays out one group of labels, with at most one button, for each unmeasured folder up to the
 * limit. NoticeRow is handed the model signals that can change the answer, and build() works from
 * the model's present state, keeping nothing of its own between builds. A press goes back to the
 * model: it either opens the review or runs a coroutine that looks up the folder's path and
 * rescans it.
 */
#include "app/ui/scan/unmeasured_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/history/history_text.h"
#include "app/model/app_model.h"
#include "app/texts/chart_texts.h"
#include "app/ui/scan/notice_row.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/notice_button.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

// The folder's path first: the press starts a scan only once the model
// has found where on disk the folder is, and does nothing when it cannot.
model::Task<void> ScanUnmeasured(model::AppModel* model, std::string id) {
  // The id is a by-value parameter so that it lives in the coroutine's frame across this wait; a
  // reference into the row could dangle by the time the path arrives.
  const std::optional<std::string> path = co_await model->pathOf(id);
  if (path) model->rescan(*path, kit::Throttle::none, false);
}

}  // namespace

UnmeasuredRow::UnmeasuredRow(model::AppModel& model, kit::Tokens::Palette t,
                             QWidget* parent)
    : NoticeRow(
          model, t,
          {&model::AppModel::treeChanged, &model::AppModel::focusIDChanged,
           &model::AppModel::scanChanged},
          parent) {
  // Called here because a virtual call made while the base is being constructed would not reach
  // this class's build().
  refresh();
}

std::vector<std::string> UnmeasuredRow::unmeasured(
    const model::AppModel& model) {
  const std::optional<kit::VTree>& tree = model.tree();
  if (!tree || !tree->node(model.focusID())) return {};
  return kit::Instrument::unmeasured(*tree, model.focusID());
}

bool UnmeasuredRow::build(QHBoxLayout& row) {
  const std::vector<std::string> ids = unmeasured(model_);
  if (ids.empty()) return false;

  const QColor ink2 = Colour(t_.ink2);
  QColor faint = ink2;
  faint.setAlphaF(0.7f);
  row.addWidget(NoticeText("Not measured",
                           Fonts::sans(11, Fonts::Weight::medium), ink2, this));
  // Read once for the whole row; scanChanged is among the signals passed to the base, so a scan's
  // start or end can bring this up to date.
  const bool scanning = model_.scan().has_value();
  for (std::size_t i = 0; i < ids.size() && i < kShown; ++i) {
    const kit::VNode& node = (*model_.tree())[ids[i]];
    auto* group = new QWidget(this);
    auto* parts = new QHBoxLayout(group);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(6);
    parts->addWidget(
        NoticeText(OutsideText(node.name), Fonts::sans(11), ink2, group));
    if (node.facts->why) {
      parts->addWidget(NoticeText(OutsideText(*node.facts->why),
                                  Fonts::mono(10), faint, group));
    }
    if (node.facts->why == "no access") {
      auto* review = new NoticeButton("Review\u2026", true, t_, group);
      review->setToolTip(PlainToolTip(kReviewHelp));
      connect(review, &QAbstractButton::clicked, this,
              [this] { model_.openReview(); });
      parts->addWidget(review);
    } else if (node.facts->why != "excluded") {
      // An absent reason compares unequal to both strings, so a folder without one also gets this
      // button.
      auto* scan = new NoticeButton("Scan now", true, t_, group);
      scan->setEnabled(!scanning);
      if (model_.pastDrawn) {
        scan->setToolTip(
            PlainToolTip(OutsideText(kit::HistoryText::scanInPast)));
      }
      // The id is copied into the handler because ids is gone once build() returns, long before a
      // click.
      connect(scan, &QAbstractButton::clicked, this,
              [this, id = ids[i]] { model_.run(ScanUnmeasured(&model_, id)); });
      parts->addWidget(scan);
    }
    row.addWidget(group);
  }
  // With eight folders, six groups are drawn and this adds "+2 more"; with exactly six it adds
  // nothing.
  if (ids.size() > kShown) {
    row.addWidget(
        NoticeText("+" + QString::number(ids.size() - kShown) + " more",
                   Fonts::sans(11), ink2, this));
  }
  return true;
}

}  // namespace brevane::ui
