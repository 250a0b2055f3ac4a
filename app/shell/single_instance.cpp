#include "app/shell/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalSocket>
#include <memory>

#include "app/settings/user_defaults.h"

namespace brevane::ui {
namespace {

constexpr int kWaitMs = 2000;
constexpr char kShow[] = "show";
constexpr char kRoot[] = "root ";
// A hand-off is a few short lines; a peer that sends more is not one.
constexpr qsizetype kMostBytes = 64 * 1024;

// The hand-off's lines, each ended by a newline.
QByteArray HandOffMessage(const std::optional<std::string>& root) {
  QByteArray message;
  if (root) {
    message += kRoot;
    message += QByteArray::fromStdString(*root).toBase64();
    message += '\n';
  }
  message += kShow;
  message += '\n';
  return message;
}

}  // namespace

SingleInstance::SingleInstance(const kit::EnvLookup& env, QObject* parent)
    : QObject(parent), path_(socketPath(env)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      // The folder asked for counts only once "show" completes the
      // hand-off: a launch cut short changes nothing.
      auto root = std::make_shared<std::optional<QByteArray>>();
      connect(peer, &QLocalSocket::readyRead, this, [this, peer, root] {
        // Lines may arrive in pieces: read whole ones, up to "show".
        while (peer->canReadLine()) {
          const QByteArray line = peer->readLine().chopped(1);
          if (line.startsWith(kRoot)) {
            *root = QByteArray::fromBase64(line.mid(sizeof(kRoot) - 1));
          } else if (line == kShow) {
            if (*root && !(*root)->isEmpty()) emit rootRequested(**root);
            emit showRequested();
            peer->disconnectFromServer();
            return;
          }
        }
        if (peer->bytesAvailable() > kMostBytes) peer->disconnectFromServer();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

QString SingleInstance::socketPath(const kit::EnvLookup& env) {
  const std::string scope = std::to_string(::getuid()) + "\n" +
                            kit::storeFolder(env) + "\n" +
                            kit::UserDefaults::defaultFile(env) + "\n" +
                            env("BREVANE_TEST_SCOPE").value_or("");
  const QString key = QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(scope),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(16));
  if (auto runtime = env("XDG_RUNTIME_DIR");
      runtime && runtime->starts_with('/'))
    return QString::fromStdString(*runtime) + "/brevane-" + key + ".sock";
  return QStringLiteral("/tmp/brevane-%1-%2.sock").arg(::getuid()).arg(key);
}

bool SingleInstance::handOff(const std::optional<std::string>& root) {
  const QByteArray message = HandOffMessage(root);
  const auto tell = [this, &message] {
    QLocalSocket peer;
    peer.connectToServer(path_);
    if (!peer.waitForConnected(kWaitMs)) return false;
    peer.write(message);
    peer.waitForBytesWritten(kWaitMs);
    peer.waitForDisconnected(kWaitMs);
    return true;
  };
  if (tell()) return true;
  if (listen()) return false;
  // The name is taken: by an app that started beside us (try it again) or
  // by the socket of one that died (remove it and take its place).
  if (tell()) return true;
  QLocalServer::removeServer(path_);
  // Should even that fail, this app runs alone rather than not at all.
  listen();
  return false;
}

bool SingleInstance::listen() { return server_.listen(path_); }

}  // namespace brevane::ui
