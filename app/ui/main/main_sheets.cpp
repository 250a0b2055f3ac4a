#include "app/ui/main/main_sheets.h"

#include <QVBoxLayout>
#include <algorithm>

#include "app/model/app_model.h"
#include "app/ui/explain/explain_panel.h"
#include "app/ui/main/permissions_review.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {
namespace {

// A sheet over the window: window-modal, in the dark tokens, holding one
// view at its own size. Its view owns the default action: the explain
// panel's Done answers Return anywhere in the sheet.
QDialog* Sheet(QWidget& host, const char* title) {
  auto* dialog = new QDialog(host.window());
  dialog->setWindowTitle(QString::fromUtf8(title));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  TakeTokenPalette(*dialog, kit::Tokens::dark);
  dialog->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSizeConstraint(QLayout::SetFixedSize);
  return dialog;
}

// Closes a dialog the model took away, without telling the model back.
void CloseQuietly(QPointer<QDialog>& dialog) {
  if (!dialog) return;
  QDialog* going = dialog;
  dialog = nullptr;
  QObject::disconnect(going, &QDialog::finished, nullptr, nullptr);
  going->close();
}

}  // namespace

MainSheets::DiskUse MainSheets::diskUse(const model::AppModel& model) {
  if (!model.capacity()) return {};
  const double capacity = static_cast<double>(*model.capacity());
  if (!model.avail()) return {capacity, capacity};
  const std::uint64_t free = std::min(*model.avail(), *model.capacity());
  return {static_cast<double>(*model.capacity() - free), capacity};
}

MainSheets::MainSheets(model::AppModel& model, bool interactive, QWidget& host)
    : model_(model), interactive_(interactive), host_(host) {
  using M = model::AppModel;
  for (auto signal :
       {&M::explainSheetChanged, &M::reviewChanged, &M::decidingChanged}) {
    connect(&model_, signal, this, &MainSheets::refresh);
  }
  refresh();
}

MainSheets::~MainSheets() {
  CloseQuietly(explain_);
  CloseQuietly(review_);
}

void MainSheets::refresh() {
  refreshExplain();
  refreshReview();
}

void MainSheets::refreshExplain() {
  const std::optional<model::ExplainSheet>& sheet = model_.explainSheet();
  const QString id = sheet ? sheet->id.toString() : QString();
  if (explain_ && (!sheet || id != explainID_)) CloseQuietly(explain_);
  if (!interactive_ || !sheet || explain_) return;

  explainID_ = id;
  QDialog* dialog = Sheet(host_, kExplainTitle);
  const DiskUse disk = diskUse(model_);
  // The panel's Done and the dialog's own ways out all end here.
  auto close = [dialog] { dialog->accept(); };
  dialog->layout()->addWidget(new ExplainPanel(
      *sheet, disk.used, disk.capacity, close, kit::Tokens::dark, dialog,
      [this] { return model_.reducesMotion(); }));
  connect(dialog, &QDialog::finished, this, [this, id] {
    explain_ = nullptr;
    const std::optional<model::ExplainSheet>& now = model_.explainSheet();
    if (now && now->id.toString() == id) model_.setExplainSheet(std::nullopt);
  });
  explain_ = dialog;
  dialog->open();
  // The sheet takes the keyboard, as a sheet does, so that its panel's
  // Return (a window shortcut) reaches it even where no window manager
  // moves the focus for us.
  dialog->activateWindow();
}

void MainSheets::refreshReview() {
  const bool presented =
      interactive_ && model_.review().has_value() && !model_.deciding();
  if (!presented) {
    CloseQuietly(review_);
    return;
  }
  if (review_) return;
  QDialog* dialog = Sheet(host_, kReviewTitle);
  dialog->layout()->addWidget(
      new PermissionsReview(model_, false, kit::Tokens::dark, dialog));
  connect(dialog, &QDialog::finished, this, [this] {
    review_ = nullptr;
    model_.closeReview();
  });
  review_ = dialog;
  dialog->open();
}

}  // namespace brevane::ui
