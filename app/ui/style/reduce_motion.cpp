#include "app/ui/style/reduce_motion.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace brevane::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kReducedMotion = QStringLiteral("reduced-motion");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");

// The portal's older Read wraps the value in one more variant than
// ReadOne does; either way the value is inside.
QVariant Unwrapped(QVariant value) {
  for (int depth = 0;
       depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

ReduceMotion::ReduceMotion(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  if (!bus_->isConnected()) return;
  // The bus matches the signal to the slot by its parameter types, which
  // must be known by name before the first connection.
  qRegisterMetaType<QDBusVariant>();
  bus_->connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"),
                this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  ask(QStringLiteral("ReadOne"), kAppearance, kReducedMotion);
  ask(QStringLiteral("ReadOne"), kGnomeInterface, kEnableAnimations);
}

ReduceMotion::ReduceMotion(bool reduced, QObject* parent)
    : QObject(parent), reducedMotion_(reduced), fixed_(true) {}

bool ReduceMotion::reduced() const {
  if (reducedMotion_) return *reducedMotion_;
  return animationsOff_.value_or(false);
}

void ReduceMotion::ask(const QString& method, const QString& space,
                       const QString& key) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  call << space << key;
  ++reading_;
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, method, space, key](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const QDBusMessage reply = done->reply();
            if (reply.type() == QDBusMessage::ReplyMessage &&
                !reply.arguments().isEmpty()) {
              take(space, key, reply.arguments().first());
            } else if (method == QStringLiteral("ReadOne") &&
                       reply.errorName() ==
                           QDBusError::errorString(QDBusError::UnknownMethod)) {
              // A portal from before ReadOne answers the same through Read.
              ask(QStringLiteral("Read"), space, key);
            }
            // Any other error (no portal, no such key) leaves it unknown.
            --reading_;
          });
}

void ReduceMotion::take(const QString& space, const QString& key,
                        const QVariant& raw) {
  if (fixed_) return;
  const QVariant value = Unwrapped(raw);
  const bool before = reduced();
  if (space == kAppearance && key == kReducedMotion) {
    bool ok = false;
    const uint preference = value.toUInt(&ok);
    // 0 is no preference, 1 asks for less motion.
    if (ok) reducedMotion_ = preference == 1;
  } else if (space == kGnomeInterface && key == kEnableAnimations &&
             value.typeId() == QMetaType::Bool) {
    animationsOff_ = !value.toBool();
  }
  if (reduced() != before) emit changed(reduced());
}

void ReduceMotion::onSettingChanged(const QString& space, const QString& key,
                                    const QDBusVariant& value) {
  take(space, key, value.variant());
}

}  // namespace brevane::ui
