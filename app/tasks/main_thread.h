// The one way work reaches the main thread: a call queued on the event loop
// of the application object. Safe from any thread; a call still queued when
// the application object goes is dropped.
#pragma once

#include <QCoreApplication>
#include <functional>
#include <memory>

namespace brevane::model {

void postToMain(std::function<void()> call);

// Takes value apart once the event loop has had a turn (at once without an
// application object). A tree of 20,000 nodes costs about as much to take
// apart as a frame costs to draw: the one replaced goes after the new one
// is on screen.
template <class T>
void disposeLater(T value) {
  if (QCoreApplication::instance() == nullptr) return;
  postToMain([kept = std::make_shared<T>(std::move(value))] {});
}

}  // namespace brevane::model
