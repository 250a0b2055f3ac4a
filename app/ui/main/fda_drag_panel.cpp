/*
 * Builds the drag panel's content and controls the window that carries it. FDADragHelperView lays
 * out its rows once and fixes its own size, which FDADragPanel::show() then uses to place the
 * window before it appears. The panel holds the window through a QPointer, and the window deletes
 * itself on closing. A click on the cross travels back through a deferred callback to the panel's
 * onClose, so the owner decides when to hide.
 */
#include "app/ui/main/fda_drag_panel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/privacy/fda_drag_helper.h"
#include "app/ui/main/drag_icon.h"
#include "app/ui/main/permission_parts.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {
namespace {

using Helper = kit::FDADragHelper;
constexpr int kPanelPad = 16;
constexpr int kFromCorner = 24;

// The close cross: 20 x 20, the whole square takes clicks.
class CloseCross : public QWidget {
 public:
  CloseCross(QColor colour, std::function<void()> onClose)
      : colour_(colour), onClose_(std::move(onClose)) {
    setFixedSize(20, 20);
    setToolTip(PlainToolTip("Close"));
    setAccessibleName("Close");
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QSizeF size = Glyphs::size(Glyphs::Symbol::xmark, 11);
    Glyphs::draw(
        painter, Glyphs::Symbol::xmark,
        QRectF(QPointF(10 - size.width() / 2, 10 - size.height() / 2), size),
        colour_, Fonts::Weight::semibold);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onClose_) onClose_();
  }

 private:
  const QColor colour_;
  std::function<void()> onClose_;
};

}  // namespace

FDADragHelperView::FDADragHelperView(const QString& appPath,
                                     const std::optional<QString>& agentPath,
                                     std::function<void()> onClose,
                                     kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), t_(t) {
  TakeTokenPalette(*this, t_);
  setFixedWidth(kWidth);
  // The room between the paddings: 340 - 2 * 16 = 308.
  const int inner = kWidth - 2 * kPanelPad;
  const QColor ink = Colour(t.ink), ink2 = Colour(t.ink2);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPanelPad, kPanelPad, kPanelPad, kPanelPad);
  column->setSpacing(12);

  auto* title = new QHBoxLayout();
  title->addWidget(PermissionText(Helper::kTitle, 15, Fonts::Weight::semibold,
                                  ink, kNoWrap));
  title->addStretch(1);
  title->addWidget(new CloseCross(ink2, std::move(onClose)), 0, Qt::AlignTop);
  column->addLayout(title);

  auto* app = new QHBoxLayout();
  app->setSpacing(12);
  app->addWidget(new DragIcon(appPath, 72));
  app->addWidget(new SymbolView(Glyphs::Symbol::arrowUpLeft, 18, ink2));
  auto* appTexts = new QVBoxLayout();
  appTexts->setSpacing(4);
  appTexts->addStretch(1);
  appTexts->addWidget(
      PermissionText("Brevane", 13, Fonts::Weight::medium, ink, kNoWrap));
  // What the icon, the arrow and the two gaps of 12 leave for wrapped text. Were the arrow 18
  // wide, that would be 308 - 72 - 12 - 18 - 12 = 194. The 72 and both 12s must match the icon
  // size and spacing set above.
  const int textWidth = inner - 72 - 12 -
                        Glyphs::size(Glyphs::Symbol::arrowUpLeft, 18).width() -
                        12;
  appTexts->addWidget(PermissionText(Helper::kOrPlus, 12,
                                     Fonts::Weight::regular, ink2,
                                     static_cast<int>(textWidth)));
  appTexts->addStretch(1);
  app->addLayout(appTexts, 1);
  // The row's widgets were made without a parent; joining the column, which belongs to this view,
  // gives them one.
  column->addLayout(app);

  if (agentPath) {
    column->addWidget(RuleLine(t));
    column->addWidget(PermissionText(Helper::kAgentLine, 12,
                                     Fonts::Weight::regular, ink2, inner));
    auto* agent = new QHBoxLayout();
    agent->setSpacing(10);
    agent->addWidget(new DragIcon(*agentPath, 40));
    agent->addWidget(PermissionText(Helper::kAgentName, 12,
                                    Fonts::Weight::regular, ink, kNoWrap));
    agent->addStretch(1);
    column->addLayout(agent);
  }
  column->addWidget(PermissionText(Helper::kSizesOnly, 11,
                                   Fonts::Weight::regular, ink2, inner));
  // Must come after the last row is added, since the height is the sum of what the column holds by
  // then.
  setFixedHeight(column->totalSizeHint().height());
}

void FDADragHelperView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Colour(t_.surface));
  painter.setPen(QPen(Colour(t_.rule), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

// The window has no parent to delete it, so it would outlast the controller. A callback still
// queued finds alive_ expired and does nothing.
FDADragPanel::~FDADragPanel() { hide(); }

void FDADragPanel::show(const std::string& appPath,
                        const std::optional<std::string>& agentPath) {
  // The paths of this call are not applied: the open panel keeps the ones it was built with.
  if (window_) {
    window_->raise();
    return;
  }
  // The cross asks the owner, which hides and may drop this panel: after
  // the click has returned, and only while this controller lives.
  std::weak_ptr<bool> alive = alive_;
  auto* view = new FDADragHelperView(
      QString::fromStdString(appPath),
      agentPath ? std::optional(QString::fromStdString(*agentPath))
                : std::nullopt,
      [this, alive] {
        QTimer::singleShot(0, [this, alive] {
          // The expiry test must come first, because onClose is read through this. It is read when
          // the timer fires, so a handler set after show() still counts.
          if (!alive.expired() && onClose) onClose();
        });
      },
      kit::Tokens::dark);
  view->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint |
                       Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint);
  view->setAttribute(Qt::WA_ShowWithoutActivating);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowTitle(Helper::kTitle);
  window_ = view;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. On an area 1920 wide from 0, x is
    // 1919 + 1 - 340 - 24 = 1556, and the panel ends at 1896. Without a primary screen the
    // position is left to the window system.
    view->move(area.right() + 1 - view->width() - kFromCorner,
               area.bottom() + 1 - view->height() - kFromCorner);
  }
  view->show();
}

void FDADragPanel::hide() {
  if (window_) window_->close();
  // Closing deletes the window only later, so the pointer is cleared here to let a show() that
  // follows at once build a new panel.
  window_ = nullptr;
}

}  // namespace brevane::ui
