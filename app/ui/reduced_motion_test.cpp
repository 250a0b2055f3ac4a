// The reduced-motion preference against a settings portal of the test's
// own, on a private session bus (a real dbus-daemon).
#include "ui/reduced_motion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace brevane::ui {
namespace {

const QString kService = "org.freedesktop.portal.Desktop";
const QString kPath = "/org/freedesktop/portal/desktop";
const QString kSettings = "org.freedesktop.portal.Settings";

// Spins the event loop until done holds (a hang guard, not a timing check).
bool SpinUntil(const std::function<bool()>& done) {
  QElapsedTimer guard;
  guard.start();
  while (!done()) {
    if (guard.elapsed() > 20'000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Lets queued replies and signals arrive when nothing is awaited.
void Settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QCoreApplication::processEvents();
}

// A dbus-daemon of the test's own, ended by the test.
struct PrivateBus {
  QProcess daemon;
  QString address;
  PrivateBus() {
    daemon.start("dbus-daemon",
                 {"--session", "--nofork", "--nopidfile", "--print-address=1",
                  "--address=unix:tmpdir=/tmp"});
    if (!daemon.waitForReadyRead(10'000)) return;
    address = QString::fromUtf8(daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString& name : names) QDBusConnection::disconnectFromBus(name);
    daemon.terminate();
    daemon.waitForFinished(5'000);
  }
  // A connection of its own: Qt hands out an open connection of the same
  // name again, whatever its bus.
  QDBusConnection connect(const QString& name) {
    names.push_back(name + QString::number(++count()));
    return QDBusConnection::connectToBus(address, names.back());
  }
  static int& count() {
    static int n = 0;
    return n;
  }
  QStringList names;
};

// The settings portal's Read and ReadOne over a table of values.
class FakePortal : public QDBusVirtualObject {
 public:
  std::map<std::pair<QString, QString>, QVariant> values;
  bool readOne = true;  // older portals have only Read

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m,
                     const QDBusConnection& bus) override {
    const bool one = m.member() == "ReadOne";
    if ((!one || !readOne) && m.member() != "Read") {
      bus.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
      return true;
    }
    const auto args = m.arguments();
    auto it = values.find({args.value(0).toString(), args.value(1).toString()});
    if (it == values.end()) {
      bus.send(m.createErrorReply("org.freedesktop.portal.Error.NotFound",
                                  "no such setting"));
      return true;
    }
    QVariant v = QVariant::fromValue(QDBusVariant(it->second));
    if (!one) v = QVariant::fromValue(QDBusVariant(v));
    bus.send(m.createReply(v));
    return true;
  }
};

struct Desktop {
  PrivateBus bus;
  QDBusConnection portalBus = bus.connect("portal");
  std::unique_ptr<FakePortal> portal = std::make_unique<FakePortal>();

  bool serve() {
    return portalBus.registerVirtualObject(kPath, portal.get()) &&
           portalBus.registerService(kService);
  }
};

// The portal's change signal as the bus hands it to the preference.
void Changed(ReducedMotion& motion, const QString& space, const QString& key,
             const QVariant& value) {
  ASSERT_TRUE(QMetaObject::invokeMethod(
      &motion, "settingChanged", Q_ARG(QString, space), Q_ARG(QString, key),
      Q_ARG(QDBusVariant, QDBusVariant(value))));
}

#define REQUIRE_BUS(d)                                  \
  if ((d).bus.address.isEmpty()) {                      \
    GTEST_SKIP() << "dbus-daemon could not be started"; \
  }

TEST(ReducedMotionTest, OffWithoutAPortalOrABus) {
  EXPECT_FALSE(ReducedMotion(QDBusConnection("nothing")).reduced());
  Desktop d;
  REQUIRE_BUS(d);
  ReducedMotion motion(d.bus.connect("app"));
  Settle();
  EXPECT_FALSE(motion.reduced());
}

TEST(ReducedMotionTest, FollowsThePortalsSettingAndItsChanges) {
  Desktop d;
  REQUIRE_BUS(d);
  d.portal->values[{"org.freedesktop.appearance", "reduced-motion"}] = 1u;
  // The portal's own key wins over the desktop's.
  d.portal->values[{"org.gnome.desktop.interface", "enable-animations"}] = true;
  ASSERT_TRUE(d.serve());
  ReducedMotion motion(d.bus.connect("app"));
  ASSERT_TRUE(SpinUntil([&] { return motion.reduced(); }));

  int changes = 0;
  QObject::connect(&motion, &ReducedMotion::changed, [&] { ++changes; });
  Changed(motion, "org.freedesktop.appearance", "reduced-motion", 0u);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(motion.reduced());
}

// Desktops whose portal has no reduced-motion key expose their own
// animations switch; older portals answer only Read.
TEST(ReducedMotionTest, FallsBackToTheDesktopsAnimationsSwitch) {
  Desktop d;
  REQUIRE_BUS(d);
  d.portal->readOne = false;
  d.portal->values[{"org.gnome.desktop.interface", "enable-animations"}] =
      false;
  ASSERT_TRUE(d.serve());
  ReducedMotion motion(d.bus.connect("app"));
  ASSERT_TRUE(SpinUntil([&] { return motion.reduced(); }));

  Changed(motion, "org.gnome.desktop.interface", "enable-animations", true);
  EXPECT_FALSE(motion.reduced());
  // Values of the wrong type, and other settings, change nothing.
  int changes = 0;
  QObject::connect(&motion, &ReducedMotion::changed, [&] { ++changes; });
  Changed(motion, "org.gnome.desktop.interface", "enable-animations", "no");
  Changed(motion, "org.freedesktop.appearance", "reduced-motion", "yes");
  Changed(motion, "org.freedesktop.appearance", "color-scheme", 1u);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(motion.reduced());
  Changed(motion, "org.freedesktop.appearance", "reduced-motion", 1u);
  EXPECT_TRUE(motion.reduced());
}

}  // namespace
}  // namespace brevane::ui
