// The real desktop against stand-ins of its own: a private session bus
// (dbus-daemon) with a stub file manager, and a stub terminal on PATH that
// records the folder it was started in.
#include "app/shell/linux_desktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/entry/test_support.h"
#include "proc/scoped_env.h"

namespace brevane::ui {
namespace {

using testing::Child;

// Starts a session bus of the test's own; its address, or "" when
// dbus-daemon cannot be started.
std::string StartSessionBus(Child& daemon) {
  // The daemon prints its address into this pipe. Both ends are close-on-exec, so the child keeps
  // only the copy set up as its standard output.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "";
  proc::SpawnSpec spec;
  spec.Argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
               "--print-address=1"};
  spec.Search = true;
  spec.Stdout = out[1];
  Result<pid_t> pid = proc::Spawn(spec);
  ::close(out[1]);
  // The write end is closed on this side by now, so if the daemon dies early the read meets the
  // end of the pipe instead of blocking, and the loop stops.
  std::string address;
  if (pid) {
    daemon.pid = *pid;
    // Printed once the daemon listens.
    for (char c = 0; ::read(out[0], &c, 1) == 1 && c != '\n';) address += c;
  }
  ::close(out[0]);
  return address;
}

// Answers ShowItems and keeps the URIs it was asked to show.
class StubFileManager : public QDBusVirtualObject {
 public:
  // Grows with each request and is never cleared, so a test can see every URI asked for.
  QStringList shown;
  bool handleMessage(const QDBusMessage& message,
                     const QDBusConnection& connection) override {
    // Returning false tells Qt that the message was not handled here.
    if (message.member() != "ShowItems") return false;
    shown += message.arguments().value(0).toStringList();
    connection.send(message.createReply());
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
};

// Bus replies and watcher signals arrive through the event loop, so a plain sleep would never see
// them. Events are handled in slices of up to 20 ms, and the wait gives up after 30 seconds.
bool SpinUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 30'000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The order of the members matters: address is initialised by starting the daemon into the member
// above it, and client then connects to that address.
struct Bus {
  Child daemon;
  std::string address = StartSessionBus(daemon);
  QDBusConnection client =
      QDBusConnection::connectToBus(QString::fromStdString(address), "client");
  // Qt keeps connections by name for the whole process, so both names are released here, including
  // "service", which the test opens itself.
  ~Bus() {
    QDBusConnection::disconnectFromBus("client");
    QDBusConnection::disconnectFromBus("service");
  }
};

TEST(LinuxDesktop, FileURIsKeepTheBytes) {
  // The space, the byte 0xFF and the control byte 0x01 each become one escape, while the slashes
  // stay.
  EXPECT_EQ(LinuxDesktop::fileURI("/home/ann/a b/\xff\x01.txt"),
            "file:///home/ann/a%20b/%FF%01.txt");
  EXPECT_EQ(LinuxDesktop::parentFolder("/home/ann/dir/"), "/home/ann");
  EXPECT_EQ(LinuxDesktop::parentFolder("/home"), "/");
  EXPECT_EQ(LinuxDesktop::parentFolder("/"), "/");
}

TEST(LinuxDesktop, RevealAsksTheFileManagerElseOpensTheParent) {
  Bus bus;
  if (bus.address.empty()) GTEST_SKIP() << "dbus-daemon cannot be started";
  ASSERT_TRUE(bus.client.isConnected());
  std::vector<QUrl> opened;
  // Records the folders instead of opening them, so the fallback can be observed without a real
  // desktop.
  LinuxDesktop desktop(bus.client,
                       [&](const QUrl& url) { opened.push_back(url); });

  // No file manager on the bus: its parent folder opens instead.
  desktop.reveal("/srv/data/\xff name");
  ASSERT_TRUE(SpinUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened[0].toEncoded(), "file:///srv/data");

  // A second connection under its own name plays the file manager, so the request really crosses
  // the bus.
  QDBusConnection service = QDBusConnection::connectToBus(
      QString::fromStdString(bus.address), "service");
  StubFileManager manager;
  // The object is registered before the service name is claimed, so no call can reach the name
  // while nothing answers behind it.
  ASSERT_TRUE(
      service.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
  ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
  desktop.reveal("/srv/data/\xff name");
  ASSERT_TRUE(SpinUntil([&] { return !manager.shown.empty(); }));
  EXPECT_EQ(manager.shown, QStringList{"file:///srv/data/%FF%20name"});
  // Still the one folder from the first half: a file manager that answered leaves the fallback
  // unused.
  EXPECT_EQ(opened.size(), 1u);
}

TEST(LinuxDesktop, TerminalStartsInTheFolder) {
  const std::filesystem::path dir = testing::RenderDir() / "terminal";
  // Clears what an interrupted earlier run may have left; an old record would end the wait below
  // too soon.
  std::filesystem::remove_all(dir);
  const std::filesystem::path bin = dir / "bin";
  const std::filesystem::path folder = dir / "a \xff folder";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(folder);
  const std::filesystem::path record = dir / "cwd";
  {
    std::ofstream stub(bin / "x-terminal-emulator");
    // The stub writes to a temporary name and then renames it, so once the record exists its
    // content is complete.
    stub << "#!/bin/sh\npwd > \"" << record.string() << ".tmp\" && mv \""
         << record.string() << ".tmp\" \"" << record.string() << "\"\n";
  }
  ::chmod((bin / "x-terminal-emulator").c_str(), 0755);

  LinuxDesktop desktop(QDBusConnection(""), [](const QUrl&) {});
  {
    // No terminal at all: nothing happens.
    proc::ScopedEnv path("PATH", (dir / "empty").string());
    desktop.openTerminal(folder.string());
  }
  // The stub's folder comes first so that it is the terminal found; the system folders are there
  // for the mv in its script.
  proc::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  desktop.openTerminal(folder.string());
  // openTerminal returns without waiting for the child, hence the polling.
  ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(record); }));
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  // The folder's name holds a space and the byte 0xFF, and both must reach the child unchanged;
  // the newline comes from pwd.
  EXPECT_EQ(text.str(), folder.string() + "\n");
  std::filesystem::remove_all(dir);
}

TEST(LinuxDesktop, CopyPutsPlainText) {
  LinuxDesktop desktop(QDBusConnection(""), [](const QUrl&) {});
  // Earlier text on the clipboard shows that copy replaces it.
  QGuiApplication::clipboard()->setText("before");
  desktop.copy("/home/ann/a b");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "/home/ann/a b");
}

}  // namespace
}  // namespace brevane::ui
