// SIGTERM, SIGINT and SIGHUP end the app as its Quit does: the handler
// only writes a byte into a socket pair, and the event loop, woken by it,
// calls QCoreApplication::quit(), so the quit duties run on the main
// thread (window state saved, engine stopped) before the process ends.
#pragma once

#include <QObject>

namespace brevane::ui {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one object per process, made after the
  // application object.
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;
};

}  // namespace brevane::ui
