/*
 * Polls an engine child process for disk facts and passes them to a listener. The constructor
 * looks for the program, starts the timer and asks once straight away; replies come back through
 * the application's event loop. Where no program is found, engine_ stays null and both requests do
 * nothing.
 */
#include "app/shell/status_feed_stand_in.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "app/bundle/update_log.h"

namespace brevane::ui {

std::optional<std::string> StatusFeed::enginePath(const Bundle& bundle) {
  if (auto helper = bundle.helper("brevane");
      helper && ::access(helper->c_str(), X_OK) == 0) {
    return helper;
  }
  // The variable counts only when the bundle has no executable helper.
  if (auto bin = kit::processEnv("BREVANE_BIN"); bin && !bin->empty())
    return bin;
  return std::nullopt;
}

StatusFeed::StatusFeed(const Bundle& bundle, std::string root,
                       Listener listener, QObject* parent)
    : QObject(parent), root_(std::move(root)), listener_(std::move(listener)) {
  if (auto path = enginePath(bundle)) {
    engine_ = std::make_unique<kit::Engine>(
        *path, std::vector<std::string>{"serve", "--stdio"});
  }
  timer_.setInterval(120 * 1000);
  connect(&timer_, &QTimer::timeout, this, &StatusFeed::refresh);
  timer_.start();
  refresh();
}

StatusFeed::~StatusFeed() {
  if (engine_) engine_->stop();
}

void StatusFeed::refresh() {
  if (!engine_) return;
  QPointer<StatusFeed> self(this);
  engine_->request(
      "status", kit::Json::object(), [self](kit::Engine::Reply reply) {
        if (!reply) return;
        DiskFacts facts{reply->avail, reply->capacity, reply->forecast};
        // Queued on the application object, the listener runs in that object's thread; self is
        // tested there, so a reply that arrives after the feed has gone is dropped.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, facts] {
              if (self && self->listener_) self->listener_(facts);
            },
            Qt::QueuedConnection);
      });
}

void StatusFeed::rescan() {
  if (!engine_) return;
  engine_->request("rescan", kit::Json{{"root", root_}, {"throttle", "none"}},
                   [](kit::Engine::Reply) {});
}

}  // namespace brevane::ui
