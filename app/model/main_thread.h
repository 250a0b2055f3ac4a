// The one way work reaches the main thread: a call queued on the event loop
// of the application object. Safe from any thread; a call still queued when
// the application object goes is dropped.
#pragma once

#include <functional>

namespace brevane::model {

void postToMain(std::function<void()> call);

}  // namespace brevane::model
