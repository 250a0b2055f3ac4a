#include "app/ui/scan/empty_root.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/model/app_model.h"
#include "app/ui/pig/pig_view.h"
#include "app/ui/scan/scan_level_menu.h"
#include "app/ui/scan/scan_loader.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {

namespace {

constexpr int kExplanationWidth = 420;
// Room left on each side of the folder's name.
constexpr int kFolderMargin = 16;

}  // namespace

// The paragraph on what scanning does: wrapped within 420 px (the view's
// width when narrower) and centred, as tall as its lines.
class EmptyRootParagraph : public QWidget {
 public:
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }
  EmptyRootParagraph(const QString& text, const QColor& colour, QWidget* parent)
      : QWidget(parent), text_(text), colour_(colour) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    setMaximumWidth(kExplanationWidth);
  }
  bool hasHeightForWidth() const override { return true; }
  // A layout may ask for the width of a whole cell: the text still wraps
  // at 420 px.
  int heightForWidth(int width) const override {
    return QFontMetrics(Fonts::sans(13))
        .boundingRect(
            QRect(0, 0, std::clamp(width, 1, kExplanationWidth), 100000),
            kFlags, text_)
        .height();
  }
  QSize sizeHint() const override {
    return QSize(kExplanationWidth, heightForWidth(kExplanationWidth));
  }
  QSize minimumSizeHint() const override { return QSize(1, 0); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(Fonts::sans(13));
    painter.setPen(colour_);
    painter.drawText(rect(), kFlags, text_);
  }

 private:
  static constexpr int kFlags =
      Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
  QString text_;
  QColor colour_;
};

namespace {

void EmptyRootColour(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

}  // namespace

EmptyRoot::EmptyRoot(model::AppModel& model, kit::Tokens::Palette t,
                     ViewEnv env, QWidget* parent)
    : QWidget(parent), model_(model) {
  TakeTokenPalette(*this, t);
  auto* stack = new QVBoxLayout(this);
  stack->setSpacing(14);
  stack->addStretch(1);
  stack->addWidget(new PigView(0.2, 48, Colour(t.ink2), this), 0,
                   Qt::AlignHCenter);

  folder_ = PlainLabel(QString(), this);
  folder_->setFont(Fonts::sans(20, Fonts::Weight::semibold));
  EmptyRootColour(*folder_, Colour(t.ink));
  folder_->setAlignment(Qt::AlignHCenter);
  // The name is cut to the view's width: never wider than the window.
  folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Across the whole width, the name centred in it: a layout gives an
  // aligned widget only its size hint.
  stack->addWidget(folder_);

  paragraph_ = new EmptyRootParagraph(kExplanation, Colour(t.ink2), this);
  stack->addWidget(paragraph_, 0, Qt::AlignHCenter);

  controls_ = new QWidget(this);
  auto* row = new QHBoxLayout(controls_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  scanNow_ = new PanelButton("Scan now", PanelButtonStyle{t, true}, controls_);
  row->addWidget(scanNow_, 0, Qt::AlignVCenter);
  levels_ = new ScanLevelMenu(model_, env, t, controls_);
  row->addWidget(levels_, 0, Qt::AlignVCenter);
  stack->addWidget(controls_, 0, Qt::AlignHCenter);
  stack->addStretch(1);
  // The model scans in full anyway: the root has no index.
  connect(scanNow_, &QAbstractButton::clicked, this,
          [this] { model_.rescan(std::nullopt, kit::Throttle::none, false); });

  connect(&model_, &model::AppModel::rootChanged, this, &EmptyRoot::refresh);
  connect(&model_, &model::AppModel::scanChanged, this, &EmptyRoot::refresh);
  connect(&model_, &model::AppModel::rootMissingChanged, this,
          &EmptyRoot::refresh);
  refresh();
}

QString EmptyRoot::explanation() const { return paragraph_->text(); }

void EmptyRoot::resizeEvent(QResizeEvent*) { refresh(); }

void EmptyRoot::refresh() {
  const QString folder = OutsideText(ScanLoader::tilde(model_.root()));
  folder_->setAccessibleName(folder);
  folder_->setText(QFontMetrics(folder_->font())
                       .elidedText(folder, Qt::ElideMiddle,
                                   std::max(0, width() - 2 * kFolderMargin)));
  paragraph_->setText(model_.rootMissing() ? kMissing : kExplanation);
  controls_->setVisible(!model_.rootMissing());
  controls_->setEnabled(!model_.scan().has_value());
}

}  // namespace brevane::ui
