// The review's middle page: one permission at a time, its caption, title,
// explanation, state and buttons, and for Full Disk Access the tiles of
// the app and the agent to drag into the system's list.
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/bundle/bundle.h"
#include "app/bundle/update_log.h"
#include "app/model/app_model.h"
#include "app/privacy/fda_drag_helper.h"
#include "app/privacy/privacy_text.h"
#include "app/ui/main/drag_icon.h"
#include "app/ui/main/permission_parts.h"
#include "app/ui/main/permissions_review.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

using State = kit::PrivacyReview::State;

// The fixed agent path of a render.
constexpr char kSnapshotAgentPath[] =
    "~/Library/Application Support/Brevane/bin/brevane";

// Without a bundle root the executable itself stands for the app, so the drag tile still has a
// path to offer.
QString AppPath() {
  const Bundle bundle = Bundle::current();
  return QString::fromStdString(bundle.root.value_or(bundle.executable));
}

}  // namespace

// Needs index < review.steps.size(); refresh checks this before calling. The state then picks the
// buttons: a granted or denied step is answered and can just be moved past, while one not yet
// asked, waiting or skipped offers Skip and Allow.
void PermissionsReview::step(const kit::PrivacyReview& review,
                             std::size_t index) {
  namespace text = kit::PrivacyText;
  const kit::PrivacyReview::Step& s = review.steps[index];
  const QColor ink2 = Colour(t_.ink2);
  page_->addWidget(
      PermissionText(OutsideText(text::stepOf(index, review.steps.size())), 11,
                     Fonts::Weight::medium, ink2, kNoWrap));
  page_->addWidget(PermissionText(OutsideText(text::stepTitle(s)), 17,
                                  Fonts::Weight::semibold, Colour(t_.ink),
                                  kPageText));
  // The denied text is built from a folder, so a denied Full Disk Access step takes the ordinary
  // body below.
  if (s.kind.folder && s.state == State::denied) {
    page_->addWidget(
        PermissionText(OutsideText(text::deniedBody(*s.kind.folder)), 12,
                       Fonts::Weight::regular, ink2, kPageText));
    // The system's Files and Folders settings: this platform has none.
    auto* row = new QHBoxLayout();
    row->addWidget(PermissionButton("Open Files and Folders", ButtonRole::plain,
                                    t_, this, [] {}));
    row->addStretch(1);
    page_->addLayout(row);
  } else {
    page_->addWidget(PermissionText(OutsideText(text::stepBody(s)), 12,
                                    Fonts::Weight::regular, ink2, kPageText));
  }
  if (s.kind.isFullDiskAccess()) page_->addWidget(appTile());
  auto* status = new QHBoxLayout();
  status->addWidget(new PermissionBadge(s.state, t_));
  status->addStretch(1);
  page_->addLayout(status);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(PermissionButton("Not Now", ButtonRole::cancelAction, t_,
                                      this, [this] { model_.closeReview(); }));
  buttons->addStretch(1);
  if (s.state == State::granted || s.state == State::denied) {
    // Adding 1 to the index avoids subtracting from an unsigned size: for index 2 of 3, 3 >= 3
    // gives "Done". The caption is all that differs, as both run next(false) and the review value
    // decides what follows.
    const bool last = index + 1 >= review.steps.size();
    buttons->addWidget(PermissionButton(
        last ? "Done" : "Next", ButtonRole::defaultAction, t_, this,
        [this] { moveOn([](auto& r) { r.next(false); }); }));
  } else {
    // Passes true where Next passes false, which marks this move as a skip.
    buttons->addWidget(
        PermissionButton("Skip", ButtonRole::plain, t_, this,
                         [this] { moveOn([](auto& r) { r.next(true); }); }));
    // Waiting affects the two kinds differently. A folder's Allow keeps its caption but is
    // switched off below, so the request cannot be repeated; for Full Disk Access the button stays
    // live with a new caption, so the settings can be opened again.
    const bool waiting = s.state == State::waiting;
    PanelButton* allow = PermissionButton(
        waiting && s.kind.isFullDiskAccess() ? "Open System Settings Again"
                                             : "Allow",
        ButtonRole::defaultAction, t_, this, [this] { model_.allowStep(); });
    allow->setEnabled(!(waiting && s.kind.folder));
    buttons->addWidget(allow);
  }
  page_->addLayout(buttons);
}

// Returns a tile without a parent. The caller must put it in a layout, as step() does, and that
// gives it an owner; the widgets inside are owned by the tile through its own layout.
QWidget* PermissionsReview::appTile() {
  const QColor ink2 = Colour(t_.ink2);
  auto* tile = new SurfaceBox(t_);
  auto* lines = new QVBoxLayout(tile);
  lines->setContentsMargins(10, 10, 10, 10);
  lines->setSpacing(10);

  auto* app = new QHBoxLayout();
  app->setSpacing(12);
  app->addWidget(new DragIcon(AppPath(), 40));
  auto* appTexts = new QVBoxLayout();
  appTexts->setSpacing(2);
  appTexts->addWidget(PermissionText("Brevane", 13, Fonts::Weight::medium,
                                     Colour(t_.ink), kNoWrap));
  appTexts->addWidget(PermissionText(kit::FDADragHelper::kTileCaption, 11,
                                     Fonts::Weight::regular, ink2, kNoWrap));
  app->addLayout(appTexts, 1);
  lines->addLayout(app);

  // The agent's copy of the engine in the store; in a render, the
  // bundle's engine stands in at a fixed path.
  QString agentPath;
  std::optional<QString> agentFile;
  // A render takes neither path from the agent's store, so the picture does not depend on the home
  // folder or on an installed agent; noAgentPreview draws the tile without the agent part.
  if (model_.snapshotOnly) {
    agentPath = kSnapshotAgentPath;
    if (!model_.noAgentPreview)
      agentFile = AppPath() + "/Contents/Helpers/brevane";
  } else {
    const QString file =
        QString::fromStdString(kit::storeFolder(kit::processEnv)) +
        "/bin/brevane";
    const QString home = QDir::homePath();
    // Shortens the path for display. The slash in the test keeps /home/u from matching /home/ua.
    // With home /home/u, mid(7) turns /home/u/x/bin/brevane into ~/x/bin/brevane; a path outside
    // home is shown whole.
    agentPath =
        file.startsWith(home + "/") ? "~" + file.mid(home.size()) : file;
    // Until the agent's file exists agentFile stays empty and its part of the tile is left out, so
    // there is no icon for a missing file. A folder of that name does not count.
    if (QFileInfo(file).isFile()) agentFile = file;
  }
  if (agentFile) {
    auto* agent = new QHBoxLayout();
    agent->setSpacing(12);
    // The 6 here, the icon's 28 and the 6 added after it make 40, the size given to the app's
    // icon, so the two columns of text line up.
    agent->setContentsMargins(6, 0, 0, 0);
    // Gets the full path; the "~" form is for the label, since a file path with a tilde is not
    // expanded by Qt.
    agent->addWidget(new DragIcon(*agentFile, 28));
    agent->addSpacing(6);
    auto* agentTexts = new QVBoxLayout();
    agentTexts->setSpacing(2);
    agentTexts->addWidget(PermissionText(kit::FDADragHelper::kAgentLine, 11,
                                         Fonts::Weight::regular, ink2,
                                         kNoWrap));
    QLabel* path = PlainLabel(agentPath, Fonts::mono(11), ink2, nullptr);
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    agentTexts->addWidget(path);
    agent->addLayout(agentTexts, 1);
    lines->addLayout(agent);
  }
  return tile;
}

}  // namespace brevane::ui
