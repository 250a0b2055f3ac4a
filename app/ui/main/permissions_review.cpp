/*
 * Rebuilds the review widget's page from the model's review value. The constructor ties four model
 * signals to refresh, which drops the old page, makes a new content widget and lets the stage's
 * place choose between overview, step and summary, each adding its widgets to page_. The buttons
 * leave the page alone: they store a changed copy of the review through moveOn or call the model,
 * and rely on its signals to bring the next refresh. stage() reads the model, while buttons() and
 * texts() read the page last built.
 */
#include "app/ui/main/permissions_review.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/model/app_model.h"
#include "app/privacy/privacy_text.h"
#include "app/ui/main/permission_parts.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {
namespace {

using Route = kit::PrivacyReview::Route;
using State = kit::PrivacyReview::State;
using Step = kit::PrivacyReview::Step;
using Place = kit::PrivacyReview::Stage::Place;

constexpr int kPad = 24;

QString Q(std::string_view text) { return OutsideText(text); }

// The folder is tested first because the label is read through it; a row without a folder, such as
// Full Disk Access, is not askable.
bool Askable(const Step& row) {
  return row.kind.folder && kit::PrivacyText::askable(row.kind.folder->label);
}

}  // namespace

PermissionsReview::PermissionsReview(model::AppModel& model, bool inlineReview,
                                     kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), model_(model), inlineShown_(inlineReview), t_(t) {
  TakeTokenPalette(*this, t_);
  setFixedWidth(kWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  using M = model::AppModel;
  // A braced list in a for loop needs one common type, so these four signals must share a
  // signature. A signal with other parameters needs its own connect.
  for (auto signal : {&M::reviewChanged, &M::decidingChanged,
                      &M::privacyChanged, &M::agentAccessFromServeChanged}) {
    connect(&model_, signal, this, &PermissionsReview::refresh);
  }
  // The signals report later changes, so the first page has to be built here.
  refresh();
}

QString PermissionsReview::title(const model::AppModel& model) {
  // The order of the checks matters: outside a decision the plain title wins even when access was
  // lost, and on a first launch the first-run title comes before the lost one.
  if (!model.deciding()) return kit::PrivacyText::kOverviewTitle;
  if (model.firstLaunch()) return kit::PrivacyText::kFirstRunTitle;
  return AccessLost(model) ? kit::PrivacyText::kLostTitle
                           : kit::PrivacyText::kOverviewTitle;
}

bool PermissionsReview::foldersOffered(const kit::PrivacyReview& review) {
  const auto& rows = review.rows();
  // Skips row 0, the Full Disk Access row. The min keeps the start within an empty list, where
  // begin() + 1 would be undefined. A denied or skipped folder still counts as offered; just a
  // granted one does not.
  return std::any_of(rows.begin() + std::min<std::size_t>(1, rows.size()),
                     rows.end(), [](const Step& row) {
                       return Askable(row) && row.state != State::granted;
                     });
}

void PermissionsReview::moveOn(
    const std::function<void(kit::PrivacyReview&)>& change) {
  // Works on a copy, so the model's value stays as it was until setReview stores the finished
  // change. Without a review, change is not called.
  std::optional<kit::PrivacyReview> review = model_.review();
  if (review) change(*review);
  model_.setReview(std::move(review));
}

void PermissionsReview::refresh() {
  // A fresh page: the old one (a button of which may be running this
  // click) goes when the event loop next turns.
  if (content_) {
    // The old page stays in the layout until it is deleted. Hiding it makes the layout ignore it,
    // so it takes no room beside the new page.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  page_ = new QVBoxLayout(content_);
  page_->setContentsMargins(kPad, kPad, kPad, kPad);
  page_->setSpacing(14);
  layout()->addWidget(content_);
  if (const std::optional<kit::PrivacyReview>& review = model_.review()) {
    switch (review->stage.place) {
      case Place::overview:
        overview(*review);
        break;
      case Place::step:
        // step() indexes the list without a check of its own, so this test is what keeps it in
        // range; an index past the end leaves the page empty.
        if (review->stage.index < review->steps.size()) {
          step(*review, review->stage.index);
        }
        break;
      case Place::summary:
        summary(*review);
        break;
    }
  }
  // Every text has its height at the fixed width: the page is as tall as
  // its layout wants.
  setFixedHeight(page_->totalSizeHint().height());
  // A child made after its parent is already on screen stays hidden until it is shown explicitly.
  content_->show();
  update();
}

void PermissionsReview::overview(const kit::PrivacyReview& review) {
  namespace text = kit::PrivacyText;
  const QColor ink2 = Colour(t_.ink2);
  page_->addWidget(PermissionText(title(model_), 17, Fonts::Weight::semibold,
                                  Colour(t_.ink), kPageText));
  // Pairs the body text with title(): the first-run wording needs both a running decision and a
  // first launch.
  const bool firstRun = model_.deciding() && model_.firstLaunch();
  page_->addWidget(
      PermissionText(firstRun ? text::kFirstRunBody : text::kOverviewBody, 12,
                     Fonts::Weight::regular, ink2, kPageText));
  // Does not depend on deciding, so a page with the plain title can still carry the lost line.
  if (AccessLost(model_)) {
    page_->addWidget(PermissionText(text::kLostLine, 12, Fonts::Weight::regular,
                                    ink2, kPageText));
  }

  auto* list = new SurfaceBox(t_);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  const std::vector<Step>& all = review.rows();
  // The front row is Full Disk Access; with no rows it counts as not yet granted.
  const State fdaState = all.empty() ? State::notYet : all.front().state;
  rows->addWidget(PermissionRow(text::kFullDiskAccessTitle,
                                text::kFullDiskAccessLine, fdaState, true,
                                std::nullopt, t_));
  // The agent has no row in the review, so its state comes from the model.
  rows->addWidget(PermissionRow(
      text::kAgentTitle, text::kAgentLine,
      model_.agentFullDiskAccess() ? State::granted : State::notYet, false,
      std::nullopt, t_));
  rows->addWidget(RuleLine(t_));
  QStringList fdaNames;
  bool fdaAllGranted = true;
  std::uint64_t fdaBytes = 0;
  // Starts after the Full Disk Access row. Askable folders get a row each; the others are gathered
  // into one shared row, unless the document already has them measured, in which case they are
  // left out. Pictures with 3,000,000,000 bytes and Mail with 1,000,000,000 become "Pictures,
  // Mail" with 4,000,000,000.
  for (std::size_t i = 1; i < all.size(); ++i) {
    const Step& row = all[i];
    if (!row.kind.folder) continue;
    const kit::PrivacyDoc::Folder& folder = *row.kind.folder;
    if (Askable(row)) {
      rows->addWidget(PermissionRow(Q(folder.label), text::kFolderLine,
                                    row.state, false, folder.bytes, t_));
    } else if (folder.state != "measured") {
      fdaNames << Q(folder.name());
      // One folder that is not granted makes the shared row read as not yet granted, whatever its
      // own state is.
      fdaAllGranted = fdaAllGranted && row.state == State::granted;
      // An unknown size adds nothing; if the sum stays 0, the row is given no size instead of a
      // zero.
      fdaBytes += folder.bytes.value_or(0);
    }
  }
  if (!fdaNames.isEmpty()) {
    rows->addWidget(PermissionRow(
        fdaNames.join(", "), text::kFolderNeedsFDA,
        fdaAllGranted ? State::granted : State::notYet, false,
        fdaBytes > 0 ? std::optional<std::uint64_t>(fdaBytes) : std::nullopt,
        t_));
  }
  page_->addWidget(list);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(PermissionButton("Not Now", ButtonRole::cancelAction, t_,
                                      this, [this] { model_.closeReview(); }));
  buttons->addStretch(1);
  // The lambdas capture this and not review, which need not outlive the building of the page;
  // moveOn fetches the current value at the click.
  PanelButton* folders = PermissionButton(
      "Allow Folders One by One\u2026", ButtonRole::plain, t_, this,
      [this] { moveOn([](auto& r) { r.begin(Route::folders); }); });
  folders->setEnabled(foldersOffered(review));
  buttons->addWidget(folders);
  buttons->addWidget(PermissionButton(
      text::kFullDiskAccessButton, ButtonRole::defaultAction, t_, this,
      [this] { moveOn([](auto& r) { r.begin(Route::fullDiskAccess); }); }));
  page_->addLayout(buttons);
}

void PermissionsReview::summary(const kit::PrivacyReview& review) {
  namespace text = kit::PrivacyText;
  page_->addWidget(PermissionText("Done", 17, Fonts::Weight::semibold,
                                  Colour(t_.ink), kNoWrap));
  // Goes through the steps of the chosen route, not through rows(), so folders outside that route
  // are not listed.
  for (const Step& s : review.steps) {
    auto* line = new QHBoxLayout();
    // Made before the title because its width, plus a 12 px gap, is what the title must leave free
    // on the line.
    auto* badge = new PermissionBadge(s.state, t_);
    line->addWidget(PermissionText(Q(text::stepTitle(s)), 12,
                                   Fonts::Weight::regular, Colour(t_.ink),
                                   kPageText - 12 - badge->sizeHint().width()));
    line->addStretch(1);
    line->addWidget(badge);
    page_->addLayout(line);
  }
  page_->addWidget(PermissionText(Q(text::summary(review)), 12,
                                  Fonts::Weight::regular, Colour(t_.ink2),
                                  kPageText));
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto close = [this] { model_.closeReview(); };
  // A running decision comes first, so its single button is shown even if the review would offer a
  // scan.
  if (model_.deciding()) {
    buttons->addWidget(PermissionButton(
        model_.firstLaunch() ? "Start the First Scan" : "Continue",
        ButtonRole::defaultAction, t_, this, close));
  } else if (review.offersScan()) {
    buttons->addWidget(
        PermissionButton("Later", ButtonRole::plain, t_, this, close));
    buttons->addWidget(PermissionButton("Scan the Newly Allowed Folders Now",
                                        ButtonRole::defaultAction, t_, this,
                                        [this] { model_.scanAllowed(); }));
  } else {
    buttons->addWidget(
        PermissionButton("Close", ButtonRole::defaultAction, t_, this, close));
  }
  page_->addLayout(buttons);
}

QString PermissionsReview::stage() const {
  const std::optional<kit::PrivacyReview>& review = model_.review();
  if (!review) return "review none";
  switch (review->stage.place) {
    case Place::overview:
      return "review overview";
    case Place::step:
      // The index counts from 0 and the text from 1: index 2 of three steps gives "review step 3
      // of 3".
      return QString("review step %1 of %2")
          .arg(review->stage.index + 1)
          .arg(review->steps.size());
    case Place::summary:
      break;
  }
  return "review summary";
}

std::vector<PanelButton*> PermissionsReview::buttons() const {
  return ContentButtons(content_);
}

QStringList PermissionsReview::texts() const { return ContentTexts(content_); }

void PermissionsReview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Colour(t_.bg));
  if (!inlineShown_) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Colour(t_.rule), 1));
  // A 1 px pen is centred on its path, so the half-pixel inset makes the line fill the outermost
  // pixels instead of straddling the edge.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

}  // namespace brevane::ui
