/*
 * Paints a chevron button that opens the scan-level menu, or a passive picture of it where native
 * menus are off. The environment flag is fixed at construction, and the constructor, menu, opacity
 * and size hint all branch on it. A click goes to open, which has menu refill the QMenu before it
 * pops up.
 */
#include "app/ui/scan/scan_level_menu.h"

#include <QMenu>
#include <QPainter>
#include <cmath>

#include "app/model/app_model.h"
#include "app/ui/scan/scan_choices.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/dimmed_when_disabled.h"
#include "app/ui/style/glyphs.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

constexpr int kChevronPixels = 10;
constexpr int kPictureWidth = 16;
// Disabled, the plain picture fades to half.
constexpr double kPictureDisabledOpacity = 0.5;

QSize ChevronSize() {
  const QSizeF glyph =
      Glyphs::size(Glyphs::Symbol::chevronDown, kChevronPixels);
  return QSize(static_cast<int>(std::ceil(glyph.width())),
               static_cast<int>(std::ceil(glyph.height())));
}

}  // namespace

ScanLevelMenu::ScanLevelMenu(model::AppModel& model, ViewEnv env,
                             kit::Tokens::Palette t, QWidget* parent)
    : QAbstractButton(parent), model_(model), env_(env), t_(t) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The picture returns before the click is connected, so even a click made from code opens
  // nothing.
  if (!env_.nativeMenus) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    return;
  }
  setToolTip(PlainToolTip("Scan with a limit on CPU and disk, or a full scan"));
  setAccessibleName("Scan with a limit, or a full scan");
  connect(this, &QAbstractButton::clicked, this, &ScanLevelMenu::open);
}

QMenu* ScanLevelMenu::menu() {
  if (!env_.nativeMenus) return nullptr;
  // One QMenu is created on first use and kept as a child of the button. Each call refills it, so
  // action pointers taken from an earlier call must not be kept.
  if (menu_ == nullptr) menu_ = new QMenu(this);
  FillScanMenu(*menu_, model_);
  return menu_;
}

void ScanLevelMenu::open() {
  if (QMenu* shown = menu()) shown->popup(mapToGlobal(rect().bottomLeft()));
}

double ScanLevelMenu::chevronOpacity() const {
  if (!env_.nativeMenus) return isEnabled() ? 1 : kPictureDisabledOpacity;
  return DimmedWhenDisabled::opacity(*this);
}

QSize ScanLevelMenu::sizeHint() const {
  const QSize chevron = ChevronSize();
  if (!env_.nativeMenus) return QSize(kPictureWidth, chevron.height());
  // The borderless menu button: the chevron with a little room to hit.
  return chevron + QSize(8, 10);
}

void ScanLevelMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The factors multiply: a pressed button at full opacity is drawn at 0.7.
  painter.setOpacity(chevronOpacity() * (isDown() ? 0.7 : 1));
  const QSize chevron = ChevronSize();
  // Dividing by 2.0 matters because both sizes are whole numbers: a 9 px chevron in 16 px starts
  // at 3.5, where integer division would give 3.
  const QRectF box((width() - chevron.width()) / 2.0,
                   (height() - chevron.height()) / 2.0, chevron.width(),
                   chevron.height());
  Glyphs::draw(painter, Glyphs::Symbol::chevronDown, box, Colour(t_.ink),
               Fonts::Weight::semibold);
}

}  // namespace brevane::ui
