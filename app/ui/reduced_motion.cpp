/*
 * Tracks whether the desktop asks for less motion, through the settings portal on D-Bus. Two
 * settings are read asynchronously at the start and followed through the portal's change signal;
 * replies and signals both end in take(), which stores the value and emits changed(). Until an
 * answer arrives, reduced() says false.
 */
#include "ui/reduced_motion.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace brevane::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kReducedMotion = QStringLiteral("reduced-motion");
const QString kInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

// Settings come wrapped in variants, the older Read's twice.
QVariant Unwrapped(QVariant v) {
  // A loop copes with any depth: a value from the change signal has already lost its outer
  // wrapper, while Read's reply has two.
  while (v.metaType() == QMetaType::fromType<QDBusVariant>()) {
    v = v.value<QDBusVariant>().variant();
  }
  return v;
}

}  // namespace

ReducedMotion::ReducedMotion(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  // Without a bus nothing is subscribed or asked, and reduced() stays false.
  if (!bus_.isConnected()) return;
  // Subscribed before the first reads, so a change made while they are under way is not missed.
  bus_.connect(kService, kPath, kSettings, QStringLiteral("SettingChanged"),
               this, SLOT(settingChanged(QString, QString, QDBusVariant)));
  read(kAppearance, kReducedMotion);
  read(kInterface, kAnimations);
}

bool ReducedMotion::reduced() const {
  // The appearance setting wins once known, even when it says false; the GNOME key counts only
  // until then.
  if (reducedMotion_) return *reducedMotion_;
  return noAnimations_.value_or(false);
}

void ReducedMotion::read(const QString& space, const QString& key, bool older) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, kPath, kSettings,
      older ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
  call << space << key;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, space, key, older](QDBusPendingCallWatcher* w) {
            // Deleted later because the watcher is still emitting the signal that runs this code.
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ReplyMessage &&
                !reply.arguments().isEmpty()) {
              take(space, key, reply.arguments().first());
            } else if (!older && reply.errorName() ==
                                     "org.freedesktop.DBus.Error."
                                     "UnknownMethod") {
              // Only a portal that lacks ReadOne is asked again, and with older set this cannot
              // repeat. Any other error leaves the setting unknown.
              read(space, key, true);
            }
          });
}

void ReducedMotion::settingChanged(const QString& space, const QString& key,
                                   const QDBusVariant& value) {
  take(space, key, value.variant());
}

void ReducedMotion::take(const QString& space, const QString& key,
                         const QVariant& wrapped) {
  const QVariant value = Unwrapped(wrapped);
  bool ok = false;
  if (space == kAppearance && key == kReducedMotion) {
    const uint v = value.toUInt(&ok);
    if (!ok) return;
    // Only 1 asks for less motion; any other number counts as no such wish, yet still overrides
    // the GNOME key.
    reducedMotion_ = v == 1;
  } else if (space == kInterface && key == kAnimations) {
    // A strict type check, since toBool() would also convert numbers and strings.
    if (value.metaType() != QMetaType::fromType<bool>()) return;
    // The key says that animations are on, so its meaning is inverted here.
    noAnimations_ = !value.toBool();
  } else {
    return;
  }
  // Emitted even when the stored value is the same as before.
  emit changed();
}

}  // namespace brevane::ui
