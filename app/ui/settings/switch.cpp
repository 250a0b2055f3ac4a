/*
 * Draws the control by hand and describes it to assistive technology. The constructor installs the
 * accessibility factory, settles whether input is allowed and ties clicked to flip(). Mouse,
 * keyboard and the assistive toggle action meet in that signal, so the callback has one way in.
 * The state is const: a flip alters nothing here, and showing another state takes a new Switch.
 * paintEvent() passes state and strength to the static paint(), which needs no widget.
 */
#include "app/ui/settings/switch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QPainter>

#include "app/ui/style/bar_accessible.h"

namespace brevane::ui {
namespace {

// The switch as a check box: named by its label, valued by its state.
class SwitchAccessible : public QAccessibleWidget {
 public:
  explicit SwitchAccessible(Switch* s)
      : QAccessibleWidget(s, QAccessible::CheckBox) {}

  QString text(QAccessible::Text t) const override {
    const auto& s = static_cast<const Switch&>(*widget());
    if (t == QAccessible::Name) return s.accessibleName();
    if (t == QAccessible::Value) return s.value();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State st = QAccessibleWidget::state();
    const auto& s = static_cast<const Switch&>(*widget());
    st.checkable = true;
    // Unknown gives checked false together with mixed true, so it does not read as plain off.
    st.checked = s.on().value_or(false);
    st.checkStateMixed = !s.on().has_value();
    st.busy = s.busy();
    return st;
  }
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::toggleAction()};
  }
  void doAction(const QString& action) override {
    auto* s = static_cast<Switch*>(widget());
    if (action == QAccessibleActionInterface::toggleAction() &&
        s->isEnabled()) {
      s->click();
    }
  }
};

QAccessibleInterface* SwitchFactory(const QString& key, QObject* object) {
  // The key must be the full class name, namespace included. The cast then vouches for the
  // static_casts in SwitchAccessible; null leaves the object to other factories.
  if (key == QLatin1String(Switch::staticMetaObject.className())) {
    if (auto* s = qobject_cast<Switch*>(object)) return new SwitchAccessible(s);
  }
  return nullptr;
}

}  // namespace

Switch::Switch(std::optional<bool> on, bool busy, const QString& label,
               std::function<void(bool)> set, bool enabled, QWidget* parent)
    : QAbstractButton(parent),
      on_(on),
      busy_(busy),
      allowed_(enabled),
      set_(std::move(set)) {
  BarAccessible::install(SwitchFactory);
  setAccessibleName(label);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // A disabled button emits no clicked, so input reaches flip() only while the state is known.
  setEnabled(enabled && !busy && on.has_value());
  connect(this, &QAbstractButton::clicked, this, &Switch::flip);
}

QString Switch::value() const {
  if (!on_) return QStringLiteral("unknown");
  return *on_ ? QStringLiteral("on") : QStringLiteral("off");
}

double Switch::opacity() const {
  // The stored flags are not enough: a disabled ancestor disables this widget too, and that can
  // happen after construction.
  return busy_ || !on_ || !allowed_ || !isEnabled() ? kDimmed : 1.0;
}

QSize Switch::sizeHint() const { return {kWidth, kHeight}; }

void Switch::flip() {
  if (on_ && set_) set_(!*on_);
}

void Switch::paint(QPainter& painter, QPointF at, std::optional<bool> on,
                   double opacity, const QColor& accent,
                   const QColor& secondary) {
  // Drawn whole first, then dimmed as one picture: a dimmed knob does not
  // let the capsule under it show through.
  const qreal ratio =
      painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Sized in device pixels: at a ratio of 1.5 this is 57 x 33, while the drawing below keeps to 38
  // x 22.
  QImage layer(QSize(kWidth, kHeight) * ratio,
               QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(0, 0, kWidth, kHeight);
    QColor back = secondary;
    if (on.value_or(false)) {
      back = accent;
    } else {
      back.setAlphaF(0.35f);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(capsule, kHeight / 2.0, kHeight / 2.0);
    // The pad is (22 - 18) / 2 = 2, so the knob's left edge lies at 2 when off, 10 when unknown
    // and 18 when on.
    const double pad = (kHeight - kKnob) / 2.0;
    double x = pad;  // off: the leading end
    if (!on) x = (kWidth - kKnob) / 2.0;
    if (on.value_or(false)) x = kWidth - pad - kKnob;
    const QRectF knob(x, pad, kKnob, kKnob);
    // A soft edge of half a pixel around the knob, so it parts from a
    // pale capsule.
    p.setBrush(QColor(0, 0, 0, 84));
    p.drawEllipse(knob.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
  }
  painter.save();
  // Multiplied, so an opacity already set on the caller's painter still counts: 0.5 on 0.5 gives
  // 0.25.
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawImage(at, layer);
  painter.restore();
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPointF at((width() - kWidth) / 2.0, (height() - kHeight) / 2.0);
  paint(painter, at, on_, opacity(), palette().color(QPalette::Highlight),
        palette().color(QPalette::PlaceholderText));
}

}  // namespace brevane::ui
