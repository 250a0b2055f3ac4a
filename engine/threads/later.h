// A value worked out on a thread of its own while the caller goes on to
// other work, and waited for where the caller needs it. A thread that
// cannot be started leaves the work to the constructor, in line: the value
// comes either way, only later or sooner.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "threads/start.h"

namespace brevane::threads {

template <class T>
class Later {
 public:
  Later(std::string_view what, std::function<T()> fn) : fn_(std::move(fn)) {
    auto started = Start(what, [this] { value_.emplace(fn_()); });
    if (started) {
      thread_ = std::move(*started);
    } else {
      value_.emplace(fn_());
    }
  }
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;
  // Waits for the work: it may use what the caller handed it.
  ~Later() {
    if (thread_.joinable()) thread_.join();
  }

  // The value, once the work is done; call once.
  T get() {
    if (thread_.joinable()) thread_.join();
    return std::move(*value_);
  }

 private:
  std::function<T()> fn_;
  std::optional<T> value_;
  std::thread thread_;
};

}  // namespace brevane::threads
