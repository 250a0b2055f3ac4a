/*
 * Runs ReduceMotion against a fake settings portal on a private dbus-daemon, checking the answer
 * it reads at the start, the changes it follows by signal, and its answer when no portal is
 * served. SetUp starts the daemon and keeps its address; Serve and App then open two named
 * connections to it, one for the fake and one for the object under test. Messages pass through the
 * daemon while Settles and Change spin the event loop, so the tests wait with a time limit.
 */
#include "app/ui/style/reduce_motion.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <string>
#include <utility>

#include "app/entry/test_support.h"
#include "proc/runner.h"
#include "proc/spawn.h"

namespace brevane::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

using Key = std::pair<QString, QString>;
// Namespace first, then key: the order of the first two arguments of a read and of SettingChanged.
const Key kReducedMotion{QStringLiteral("org.freedesktop.appearance"),
                         QStringLiteral("reduced-motion")};
const Key kAnimations{QStringLiteral("org.gnome.desktop.interface"),
                      QStringLiteral("enable-animations")};

// A settings portal holding a few keys; an old one answers only Read,
// which wraps each value in one more variant.
class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(std::map<Key, QVariant> values, bool old)
      : values_(std::move(values)), old_(old) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message,
                     const QDBusConnection& connection) override {
    if (message.interface() != kSettings) return false;
    const bool read = message.member() == QStringLiteral("Read");
    // An old portal lets ReadOne fall through to the UnknownMethod error, so a caller has to fall
    // back to Read.
    const bool readOne = !old_ && message.member() == QStringLiteral("ReadOne");
    if (!read && !readOne) {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                               QStringLiteral("no such")));
      return true;
    }
    // A missing argument becomes an empty string here, and the lookup then ends in the NotFound
    // error.
    const QVariantList args = message.arguments();
    auto it =
        values_.find({args.value(0).toString(), args.value(1).toString()});
    if (it == values_.end()) {
      connection.send(message.createErrorReply(
          QStringLiteral("org.freedesktop.portal.Error.NotFound"),
          QStringLiteral("Requested setting not found")));
      return true;
    }
    // ReadOne answers 1u as variant(1u), Read as variant(variant(1u)).
    QVariant value = QVariant::fromValue(QDBusVariant(it->second));
    if (read) value = QVariant::fromValue(QDBusVariant(value));
    connection.send(message.createReply(value));
    return true;
  }

 private:
  std::map<Key, QVariant> values_;
  bool old_;
};

// A session bus of the test's own, with the portal on one connection and
// the app on another.
class ReduceMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in here keeps the test body from running, but TearDown still
    // runs.
    if (!proc::LookPath("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    proc::SpawnSpec spec;
    // The address goes to descriptor 1, the pipe set as Stdout below; without forking, the spawned
    // pid stays the daemon's own.
    spec.Argv = {"dbus-daemon", "--session", "--nofork", "--print-address=1"};
    spec.Search = true;
    spec.Stdout = out[1];
    // The parent's write end is closed straight after the spawn, so the read loop meets end of
    // file if the daemon exits without printing a line.
    Result<pid_t> pid = proc::Spawn(spec);
    ::close(out[1]);
    ASSERT_TRUE(pid.has_value());
    daemon_.pid = *pid;
    std::string address;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(out[0]);
    ASSERT_FALSE(address.empty());
    address_ = QString::fromStdString(address);
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
  }

  void Serve(FakePortal* portal) {
    // The object is registered before the service name, so whoever sees the name owned also finds
    // the object. A failed assertion returns from Serve only, not from the calling test.
    QDBusConnection bus =
        QDBusConnection::connectToBus(address_, QStringLiteral("portal"));
    ASSERT_TRUE(bus.registerVirtualObject(kPath, portal));
    ASSERT_TRUE(bus.registerService(kService));
  }
  void Emit(const Key& key, const QVariant& value) {
    // Reaches the connection by its name, so Serve must have run. The portal's stored values stay
    // as they were: only the signal carries the new one.
    QDBusMessage signal = QDBusMessage::createSignal(
        kPath, kSettings, QStringLiteral("SettingChanged"));
    signal << key.first << key.second
           << QVariant::fromValue(QDBusVariant(value));
    QDBusConnection(QStringLiteral("portal")).send(signal);
  }
  // Sends the change until it arrives: the bus may take a moment to start
  // routing the portal's signals to the app's new match.
  bool Change(const Key& key, const QVariant& value, QSignalSpy& changed) {
    const qsizetype before = changed.count();
    for (int i = 0; i < 300 && changed.count() == before; ++i) {  // a minute
      Emit(key, value);
      changed.wait(200);
    }
    // Exactly one more: if a resent signal caused a second change within the same wait, this is
    // false.
    return changed.count() == before + 1;
  }
  QDBusConnection App() {
    return QDBusConnection::connectToBus(address_, QStringLiteral("app"));
  }
  // The answer once every read has come back.
  static bool Settles(const ReduceMotion& motion, bool expected) {
    // EXPECT, since ASSERT cannot be used in a function returning bool; after a timeout the
    // current answer is still compared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return motion.settled(); }, 60'000));
    return motion.reduced() == expected;
  }

  testing::Child daemon_;
  QString address_;
};

TEST_F(ReduceMotionTest, ReadsTheDesktopsPreference) {
  struct Case {
    const char* name;
    std::map<Key, QVariant> values;
    bool old;
    bool reduced;
  };
  // The appearance key is an unsigned number and the animations key a bool with the opposite
  // sense: false there means reduced. When both are present, 0u beats animations off.
  const Case cases[] = {
      {"appearance key asks for less", {{kReducedMotion, 1u}}, false, true},
      {"appearance key, no preference", {{kReducedMotion, 0u}}, false, false},
      {"animations off", {{kAnimations, false}}, false, true},
      {"animations on", {{kAnimations, true}}, false, false},
      {"appearance key wins",
       {{kReducedMotion, 0u}, {kAnimations, false}},
       false,
       false},
      {"old portal, Read only", {{kReducedMotion, 1u}}, true, true},
      {"neither key", {}, false, false},
      {"a value of the wrong type",
       {{kAnimations, QStringLiteral("no")}},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* portal = new FakePortal(c.values, c.old);
    Serve(portal);
    ReduceMotion motion(App());
    EXPECT_TRUE(Settles(motion, c.reduced));
    // Closes both connections by hand, since connectToBus returns an existing connection of the
    // same name and the next case needs new ones. The portal is deleted only after its connection
    // is closed.
    TearDown();
    delete portal;
  }
}

TEST_F(ReduceMotionTest, FollowsTheChangeSignal) {
  FakePortal portal({{kAnimations, true}}, false);
  Serve(&portal);
  ReduceMotion motion(App());
  QSignalSpy changed(&motion, &ReduceMotion::changed);
  ASSERT_TRUE(Settles(motion, false));
  ASSERT_TRUE(Change(kAnimations, false, changed));
  EXPECT_TRUE(motion.reduced());
  // The portal started without this key, so it becomes known only through the signal; its 0u then
  // overrides the animations value of false set just before.
  ASSERT_TRUE(Change(kReducedMotion, 0u, changed));
  EXPECT_FALSE(motion.reduced()) << "the appearance key wins once known";
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(ReduceMotionTest, OffWithoutAPortalAndFixedWhenGivenAValue) {
  // Serve is not called, so this test puts no portal on the bus.
  ReduceMotion motion(App());
  EXPECT_TRUE(Settles(motion, false));
  ReduceMotion fixed(true);
  EXPECT_TRUE(fixed.reduced());
}

}  // namespace
}  // namespace brevane::ui
