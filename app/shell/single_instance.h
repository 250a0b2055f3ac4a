// One app per user, store and test scope: a second launch hands over to
// the running one (which shows its main window) and exits. The two meet at
// a local socket whose name is made from the user, the store folder, the
// defaults file and BREVANE_TEST_SCOPE, so test runs and other stores never
// reach the user's app.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "app/bundle/update_log.h"

namespace brevane::ui {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const kit::EnvLookup& env, QObject* parent = nullptr);

  // The socket's path: in $XDG_RUNTIME_DIR when set, else /tmp with the
  // user id in the name.
  static QString socketPath(const kit::EnvLookup& env);

  // True when a running app took the hand-off: this process should exit.
  // Otherwise this process becomes the one that listens.
  bool handOff();

 signals:
  void showRequested();

 private:
  bool listen();
  QString path_;
  QLocalServer server_;
};

}  // namespace brevane::ui
