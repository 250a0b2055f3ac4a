#include "app/shell/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalSocket>

#include "app/settings/user_defaults.h"

namespace brevane::ui {
namespace {

constexpr int kWaitMs = 2000;
constexpr char kShow[] = "show\n";

}  // namespace

SingleInstance::SingleInstance(const kit::EnvLookup& env, QObject* parent)
    : QObject(parent), path_(socketPath(env)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->readAll().contains('\n')) emit showRequested();
        peer->disconnectFromServer();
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

bool SingleInstance::handOff() {
  const auto tell = [this] {
    QLocalSocket peer;
    peer.connectToServer(path_);
    if (!peer.waitForConnected(kWaitMs)) return false;
    peer.write(kShow);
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
