// One app per user, store and test scope: a second launch hands over to
// the running one (which shows its main window, and the folder the second
// launch was asked for) and exits. The two meet at a local socket whose
// name is made from the user, the store folder, the defaults file and
// BREVANE_TEST_SCOPE, so test runs and other stores never reach the user's
// app.
//
// What a launch hands over is lines: "root " and the folder's bytes in
// Base64 when it was given one, then "show".
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "app/bundle/update_log.h"

namespace brevane::ui {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const kit::EnvLookup& env, QObject* parent = nullptr);

  // The socket's path: in $XDG_RUNTIME_DIR when set, else /tmp with the
  // user id in the name.
  static QString socketPath(const kit::EnvLookup& env);

  // True when a running app took the hand-off, with the folder to show
  // (an absolute path's bytes) when there is one: this process should
  // exit. Otherwise this process becomes the one that listens.
  bool handOff(const std::optional<std::string>& root = std::nullopt);

 signals:
  // A later launch asked for this folder (bytes); showRequested follows.
  void rootRequested(const QByteArray& root);
  void showRequested();

 private:
  bool listen();
  QString path_;
  QLocalServer server_;
};

}  // namespace brevane::ui
