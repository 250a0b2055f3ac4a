// Stands in for the app model's engine client and status refresh until the
// app model lands: one `brevane serve --stdio` child of the engine inside
// the bundle (else BREVANE_BIN), asked for `status` at start and every
// 120 seconds, its disk facts handed to the menu-bar extra on the main
// thread; "Scan Now" asks it for a rescan of the root. Fold into the app
// model when it exists.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bundle/bundle.h"
#include "app/client/engine.h"
#include "app/shell/disk_facts_stand_in.h"

namespace brevane::ui {

class StatusFeed : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(const DiskFacts&)>;
  StatusFeed(const Bundle& bundle, std::string root, Listener listener,
             QObject* parent = nullptr);
  ~StatusFeed() override;

  void refresh();
  void rescan();
  // The engine that runs, or none.
  static std::optional<std::string> enginePath(const Bundle& bundle);

 private:
  std::string root_;
  Listener listener_;
  std::unique_ptr<kit::Engine> engine_;
  QTimer timer_;
};

}  // namespace brevane::ui
