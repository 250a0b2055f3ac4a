/*
 * Shows a running scan as a compact strip of ring, status text and cancel cross. Data enters
 * through setScan, which keeps a copy of the state, rewrites the tooltip and accessible name, and
 * asks for a new layout, a spin start and a repaint; paintEvent then draws from that copy and
 * takes just the spinner's time from the model. The text width comes from one method that the size
 * hint, the elision and the painting share, so those three agree. Resizing moves the cross, which
 * is a child widget and paints itself.
 */
#include "app/ui/scan/scan_capsule.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/model/app_model.h"
#include "app/texts/scan_text.h"
#include "app/ui/scan/scan_loader.h"
#include "app/ui/scan/scan_ring.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/glyphs.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/spin_driver.h"

namespace brevane::ui {
namespace {

constexpr double kCapsulePadX = 8;
constexpr double kCapsulePadY = 5;
constexpr double kCapsuleGap = 7;
constexpr double kCapsuleRing = 13;
// The cross takes 10 px of layout; its hit area is 18 px.
constexpr double kCrossLayout = 10;
// The whole slot of the top bar, which the capsule may not outgrow.
constexpr double kCapsuleSlot = 196;

QFont CapsuleFont() { return Fonts::sans(12, Fonts::Weight::medium); }

}  // namespace

CancelCross::CancelCross(kit::Tokens::Palette t, QWidget* parent)
    : QAbstractButton(parent), t_(t) {
  setFixedSize(18, 18);
  setToolTip(PlainToolTip("Cancel the scan"));
  setAccessibleName("Cancel the scan");
  setFocusPolicy(Qt::NoFocus);
}

void CancelCross::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (isDown()) painter.setOpacity(0.7);
  const QSizeF glyph = Glyphs::size(Glyphs::Symbol::xmark, 9);
  const QRectF box((width() - glyph.width()) / 2,
                   (height() - glyph.height()) / 2, glyph.width(),
                   glyph.height());
  Glyphs::draw(painter, Glyphs::Symbol::xmark, box, Colour(t_.ink2),
               Fonts::Weight::bold);
}

ScanCapsule::ScanCapsule(model::AppModel& model, bool interactive,
                         kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive), t_(t) {
  cross_ = new CancelCross(t_, this);
  connect(cross_, &QAbstractButton::clicked, this, [this] {
    if (interactive_) model_.cancelScan();
  });
  // Reduced motion is passed as a function, not a value, so the constructor does not fix the
  // answer. The lambda holds a reference to the model, which must therefore outlive the driver.
  driver_ = new SpinDriver(*this, interactive,
                           [&model] { return model.reducesMotion(); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::string ScanCapsule::helpText(const model::ScanState& scan) {
  return kit::ScanText::loaderTitle(scan.mode) + " of " +
         ScanLoader::tilde(scan.root) + " \u00B7 " +
         scan.eta.progress("folders");
}

double ScanCapsule::textWidth() const {
  // What the fixed parts leave for text: 196 - 16 - 13 - 14 - 10 = 143 px. Shorter text takes its
  // own width, rounded up so that the box is not a fraction too narrow, and the capsule shrinks
  // with it.
  const double room = kCapsuleSlot - 2 * kCapsulePadX - kCapsuleRing -
                      2 * kCapsuleGap - kCrossLayout;
  const double wanted =
      QFontMetricsF(CapsuleFont())
          .horizontalAdvance(
              OutsideText(kit::ScanText::inlineText(scan_.eta, scan_.phase)));
  return std::ceil(std::min(wanted, room));
}

QString ScanCapsule::statusLine() const {
  // The half pixel of slack keeps text that just fits from being elided through rounding in the
  // measurement.
  return QFontMetricsF(CapsuleFont())
      .elidedText(
          OutsideText(kit::ScanText::inlineText(scan_.eta, scan_.phase)),
          Qt::ElideRight, textWidth() + 0.5);
}

QSize ScanCapsule::sizeHint() const {
  const double text = QFontMetricsF(CapsuleFont()).height();
  const double w = 2 * kCapsulePadX + kCapsuleRing + 2 * kCapsuleGap +
                   textWidth() + kCrossLayout;
  // The tallest of ring, text and cross decides: a font 15 px high gives 10 + 15 = 25 px.
  const double h = 2 * kCapsulePadY + std::max({kCapsuleRing, text, 10.0});
  return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

QRectF ScanCapsule::ringBox() const {
  return QRectF(kCapsulePadX, (height() - kCapsuleRing) / 2, kCapsuleRing,
                kCapsuleRing);
}

void ScanCapsule::setScan(model::ScanState scan) {
  scan_ = std::move(scan);
  setToolTip(PlainToolTip(OutsideText(helpText(scan_))));
  setAccessibleName(OutsideText(kit::ScanText::spoken(
      scan_.eta, scan_.phase, ScanLoader::tilde(scan_.root))));
  // The size policy is Fixed, so the layout goes by the size hint, and that changes with the text.
  // Without this call a longer status would be painted into the old width.
  updateGeometry();
  driver_->start();
  update();
}

void ScanCapsule::resizeEvent(QResizeEvent*) {
  // In a capsule 180 px wide the cross's layout box starts at 180 - 8 - 10 = 162. The 18 px button
  // is 8 px wider than that box, so it starts 4 px earlier, at 158, and ends at 176, inside the
  // right edge.
  const double crossX = width() - kCapsulePadX - kCrossLayout;
  const double crossY = (height() - kCrossLayout) / 2;
  // The 18 px hit area centred on the 10 px glyph box.
  cross_->move(static_cast<int>(std::lround(crossX - 4)),
               static_cast<int>(std::lround(crossY - 4)));
}

void ScanCapsule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                         kit::Tokens::radius, kit::Tokens::radius);
  painter.strokePath(outline, QPen(Colour(t_.rule), 1));

  ScanRing::Picture picture;
  // Without an estimated total there is nothing to divide by, so the picture's fraction is left as
  // it was constructed.
  if (const std::optional<double> total = scan_.eta.estimatedTotal) {
    picture.fraction = ScanRing::capsuleFraction(scan_.done, *total);
  }
  if (driver_->spins()) {
    picture.spinner = ScanRing::spinnerStart(model_.clock()->now());
  }
  const QRectF ring = ringBox();
  painter.save();
  // paintCapsule gets a size but no position, so the origin moves to the ring's corner. The
  // restore puts it back before the text, whose box is in widget coordinates and starts at 8 + 13
  // + 7 = 28.
  painter.translate(ring.topLeft());
  ScanRing::paintCapsule(painter, ring.size(), picture, t_);
  painter.restore();

  const QRectF text(ring.right() + kCapsuleGap, 0, textWidth(), height());
  painter.setFont(CapsuleFont());
  painter.setPen(Colour(t_.ink));
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   statusLine());
}

}  // namespace brevane::ui
