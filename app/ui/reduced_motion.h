// The desktop's wish for less motion, from the settings portal on the
// session bus: the appearance's "reduced-motion" (1 asks for less), else,
// on desktops whose portal lacks it, the desktop's own "enable-animations"
// (false asks for less); off without a portal. Read once, then kept up to
// date from the portal's change signal, so asking never waits on the bus:
// the model asks at every morph and hover.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <optional>

namespace brevane::ui {

class ReducedMotion : public QObject {
  Q_OBJECT

 public:
  explicit ReducedMotion(QDBusConnection bus = QDBusConnection::sessionBus(),
                         QObject* parent = nullptr);

  bool reduced() const;

 signals:
  void changed();

 private slots:
  void settingChanged(const QString& space, const QString& key,
                      const QDBusVariant& value);

 private:
  // Asks for one setting; ReadOne first, the older Read where the portal
  // has no ReadOne.
  void read(const QString& space, const QString& key, bool older = false);
  void take(const QString& space, const QString& key, const QVariant& value);

  QDBusConnection bus_;
  std::optional<bool> reducedMotion_;  // the portal's own key
  std::optional<bool> noAnimations_;   // the desktop's key
};

}  // namespace brevane::ui
