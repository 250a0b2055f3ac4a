#include "threads/start.h"

#include <atomic>
#include <memory>

namespace brevane::threads {
namespace {

// Read on every start, from any thread; replaced only by tests.
std::atomic<std::shared_ptr<std::function<int(std::string_view)>>> hook;

}  // namespace

int Refused(std::string_view what) {
  const auto h = hook.load();
  return h && *h ? (*h)(what) : 0;
}

void SetStartHook(std::function<int(std::string_view what)> h) {
  hook.store(
      h ? std::make_shared<std::function<int(std::string_view)>>(std::move(h))
        : nullptr);
}

void LetEnd(std::thread t) {
  if (!t.joinable()) return;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  t.join();
#else
  t.detach();
#endif
}

}  // namespace brevane::threads
