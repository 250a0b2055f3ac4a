// The desktop's wish for less motion, the one source every animation of
// the app asks. It comes from the settings portal: the appearance key
// "reduced-motion" where the portal has it, else the desktop's own
// "enable-animations" key that GNOME's portal passes on. The value is read
// once without waiting and then follows the portal's change signal, so
// asking it (at every morph and hover) never touches the bus. Without a
// portal, or before it answers, motion is not reduced.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

class QDBusMessage;

namespace brevane::ui {

class ReduceMotion : public QObject {
  Q_OBJECT

 public:
  // Follows the portal on the given bus (the session bus in the app).
  explicit ReduceMotion(QDBusConnection bus, QObject* parent = nullptr);
  // A fixed answer that never asks a bus: renders and tests.
  explicit ReduceMotion(bool reduced, QObject* parent = nullptr);

  bool reduced() const;
  // True once the portal has answered (or failed) every read.
  bool settled() const { return reading_ == 0; }

 signals:
  void changed(bool reduced);

 private slots:
  void onSettingChanged(const QString& space, const QString& key,
                        const QDBusVariant& value);

 private:
  void ask(const QString& method, const QString& space, const QString& key);
  void take(const QString& space, const QString& key, const QVariant& value);

  std::optional<QDBusConnection> bus_;
  // The appearance key, when the portal gave it; it wins over the other.
  std::optional<bool> reducedMotion_;
  std::optional<bool> animationsOff_;
  bool fixed_ = false;
  int reading_ = 0;
};

}  // namespace brevane::ui
