/*
 * Shows the folders that still need permission as a notice that rebuilds itself from the model.
 * The base connects three model signals to refresh, which retires the old content, asks shows(),
 * and either hides the widget or has build() fill a new row. The banner and the panel line differ
 * in those two overrides, in their spacing and in their buttons. Each subclass has to call refresh
 * at the end of its own constructor, because the base constructor cannot reach the overrides.
 */
#include "app/ui/main/permissions_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/model/app_model.h"
#include "app/privacy/privacy_text.h"
#include "app/ui/main/permission_parts.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/retire_content.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {
namespace {

constexpr char kUntilThen[] =
    "Until then, scans leave those folders out and show their last-known "
    "sizes. Nothing asks you anything.";
constexpr char kSnoozeHelp[] =
    "Hides this for 7 days. The menu-bar panel keeps the unmeasured size.";

// Seconds since the clock's epoch, read from the model's clock so that the snooze follows whatever
// clock the model was given.
double Now(const model::AppModel& model) {
  return std::chrono::duration<double>(model.clock()->now().time_since_epoch())
      .count();
}

}  // namespace

PermissionsNotice::PermissionsNotice(model::AppModel& model,
                                     kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), model_(model), t_(t) {
  TakeTokenPalette(*this, t_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* frame = new QHBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  using M = model::AppModel;
  for (auto signal :
       {&M::privacyChanged, &M::privacyBannerChanged, &M::decidingChanged}) {
    connect(&model_, signal, this, &PermissionsNotice::refresh);
  }
}

std::vector<PanelButton*> PermissionsNotice::buttons() const {
  return ContentButtons(content_);
}

QStringList PermissionsNotice::texts() const { return ContentTexts(content_); }

void PermissionsNotice::refresh() {
  // Not Now can lead back here through the model while its own click is still being handled, so
  // the old content must not be deleted on the spot.
  RetireContent(content_);
  if (!shows()) {
    hide();
    return;
  }
  content_ = new QWidget(this);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing_);
  build(*row);
  layout()->addWidget(content_);
  // Without a parent, show() would open the notice as a window of its own.
  if (parentWidget() != nullptr) show();
}

PermissionsBanner::PermissionsBanner(model::AppModel& model,
                                     kit::Tokens::Palette t, QWidget* parent)
    : PermissionsNotice(model, t, parent) {
  // 16 px at the sides, 12 above and below, inside a box 10 px down.
  layout()->setContentsMargins(16, 10 + 12, 16, 12);
  // Has to be set before refresh, which hands the value to the new row's layout.
  spacing_ = 14;
  refresh();
}

// While a decision runs the banner stays away even if folders still need permission;
// decidingChanged then brings the question up again.
bool PermissionsBanner::shows() const {
  return model_.privacyBanner() && model_.privacy() && !model_.deciding();
}

void PermissionsBanner::build(QHBoxLayout& row) {
  const bool lost = AccessLost(model_);
  const kit::PrivacyDoc::Still still = StillNeeded(model_);
  row.addWidget(
      new SymbolView(Glyphs::Symbol::lockShield, 18, Colour(t_.ink2)));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  texts->addWidget(PermissionText(
      OutsideText(kit::PrivacyText::banner(still.count, still.bytes, lost)), 13,
      Fonts::Weight::medium, Colour(t_.ink), kWrapFree));
  texts->addWidget(
      PermissionText(lost ? kit::PrivacyText::kLostLine : kUntilThen, 12,
                     Fonts::Weight::regular, Colour(t_.ink2), kWrapFree));
  row.addLayout(texts, 1);
  row.addSpacing(12);
  PanelButton* later =
      PermissionButton("Not Now", ButtonRole::plain, t_, this, [this] {
        // The snooze is stored for this identity before the banner is switched off, which can
        // retire this very button. No length is passed; here the 7 days stand only in the tooltip.
        model_.privacyMemory->snooze(model::AppModel::privacyIdentity(),
                                     Now(model_));
        model_.setPrivacyBanner(false);
      });
  later->setToolTip(PlainToolTip(kSnoozeHelp));
  row.addWidget(later, 0, Qt::AlignVCenter);
  row.addWidget(PermissionButton("Review\u2026", ButtonRole::defaultAction, t_,
                                 this, [this] { model_.openReview(); }),
                0, Qt::AlignVCenter);
}

void PermissionsBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Colour(t_.surface));
  painter.setPen(QPen(Colour(t_.rule), 1));
  // The top 10 px stay unpainted as the gap above the box. The half pixels centre the 1 px pen on
  // whole pixels: in a widget 100 high, the outline's top and bottom rows are 10 and 99.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 10 + 0.5, -0.5, -0.5), 2,
                          2);
}

PermissionsPanelLine::PermissionsPanelLine(model::AppModel& model,
                                           kit::Tokens::Palette t,
                                           std::function<void()> open,
                                           QWidget* parent)
    : PermissionsNotice(model, t, parent), open_(std::move(open)) {
  layout()->setContentsMargins(0, 0, 0, 0);
  spacing_ = 6;
  refresh();
}

// Neither the banner flag nor a running decision is asked, so the line stays after Not Now for as
// long as a folder needs permission.
bool PermissionsPanelLine::shows() const {
  return StillNeeded(model_).count >= 1;
}

void PermissionsPanelLine::build(QHBoxLayout& row) {
  const kit::PrivacyDoc::Still still = StillNeeded(model_);
  std::string notice = kit::PrivacyText::panel(still.count, still.bytes);
  if (AccessLost(model_)) notice = kit::PrivacyText::kLostPanel + notice;
  row.addWidget(new SymbolView(Glyphs::Symbol::lockShield, 11, Colour(t_.ink2)),
                0, Qt::AlignTop);
  row.addWidget(PermissionText(OutsideText(notice), 12, Fonts::Weight::regular,
                               Colour(t_.ink2), kWrapFree),
                1);
  row.addWidget(PermissionButton("Review\u2026", ButtonRole::plain, t_, this,
                                 [this] {
                                   // The model opens the review first, then the caller's function
                                   // runs; it may be empty, and then only the model is told.
                                   model_.openReview();
                                   if (open_) open_();
                                 }),
                0, Qt::AlignTop);
}

}  // namespace brevane::ui
