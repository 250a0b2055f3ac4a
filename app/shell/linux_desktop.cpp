/*
 * Carries out three desktop actions for the app: showing an item in the file manager, copying text
 * and starting a terminal. Showing an item is asynchronous: the request goes over the session bus,
 * and the event loop must run for the reply or the fallback to arrive. Opening a terminal does not
 * wait for it either, and a failed start is silent.
 */
#include "app/shell/linux_desktop.h"

#include <sys/wait.h>

#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QGuiApplication>
#include <thread>

#include "proc/spawn.h"

namespace brevane::ui {
namespace {

// A file manager that does not answer within this gives way to the
// fallback rather than leaving the click without effect.
constexpr int kShowItemsTimeoutMs = 5000;

}  // namespace

LinuxDesktop::LinuxDesktop()
    : LinuxDesktop(QDBusConnection::sessionBus(),
                   [](const QUrl& url) { QDesktopServices::openUrl(url); }) {}

LinuxDesktop::LinuxDesktop(QDBusConnection bus, OpenFolder openFolder)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

QString LinuxDesktop::fileURI(const std::string& path) {
  const QByteArray bytes(path.data(), qsizetype(path.size()));
  // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing.
  return QStringLiteral("file://") +
         QString::fromLatin1(bytes.toPercentEncoding("/"));
}

std::string LinuxDesktop::parentFolder(const std::string& path) {
  // Trailing slashes go first, else "/home/ann/dir/" would give the folder itself instead of
  // /home/ann.
  std::string p = path;
  while (p.size() > 1 && p.ends_with('/')) p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return p.substr(0, slash);
}

void LinuxDesktop::reveal(const std::string& path) {
  // fromEncoded takes the escapes as they are, so a %FF is not encoded a second time.
  const QUrl parent = QUrl::fromEncoded(fileURI(parentFolder(path)).toLatin1());
  if (!bus_.isConnected()) {
    openFolder_(parent);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{fileURI(path)} << QString();
  auto* watcher =
      new QDBusPendingCallWatcher(bus_.asyncCall(call, kShowItemsTimeoutMs));
  // The lambda holds copies of the opener and the URL, so a late reply does not depend on this
  // object. An error covers a missing file manager as well as a timeout. The watcher has no parent
  // and must delete itself.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [open = openFolder_, parent](QDBusPendingCallWatcher* w) {
                     if (w->isError()) open(parent);
                     w->deleteLater();
                   });
}

void LinuxDesktop::copy(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void LinuxDesktop::openTerminal(const std::string& folder) {
  proc::SpawnSpec spec;
  spec.Argv = {"x-terminal-emulator"};
  spec.Search = true;
  spec.Dir = folder;
  spec.NewGroup = true;
  Result<pid_t> pid = proc::Spawn(spec);
  if (!pid) return;
  // The terminal outlives nothing of ours; reap it when it ends so it
  // leaves no zombie behind.
  std::thread([child = *pid] {
    int status = 0;
    ::waitpid(child, &status, 0);
  }).detach();
}

}  // namespace brevane::ui
