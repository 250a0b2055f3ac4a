// Asynchronous work of the app model: lazy coroutines (Task<T>) that run on
// the main thread. A task is started by TaskScope::spawn, which schedules
// its first step on the event loop; awaiting another Task runs it at once,
// and awaiting an engine reply or a sleep (app/tasks/awaiters.h) always resumes
// through the event loop, never inline.
//
// Every spawned task belongs to a scope; the scope's owner (the model) ends
// the tasks it still holds when it goes, at their suspension point, so no
// frame outlives the object it works on and no frame leaks. A handle cancels
// one task the same way: a suspended task is ended at once, a running one at
// its next resumption.
//
// Coroutines take their parameters by value, and none is a capturing
// lambda: a frame must not refer to anything that dies before it.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>

namespace brevane::model {

class TaskScope;

namespace detail {

// One spawned task: its outermost frame and whether it is running now.
struct Spawned {
  std::coroutine_handle<> frame;
  TaskScope* scope = nullptr;
  bool running = false;
  bool cancelled = false;
  bool finished = false;
};

struct PromiseBase {
  // The frame that awaits this task; none for a spawned task.
  std::coroutine_handle<> continuation;
  // For a spawned task: called once it has finished (ends the frame).
  std::function<void()> onDone;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      PromiseBase& p = h.promise();
      if (p.continuation) return p.continuation;
      if (p.onDone) {
        std::function<void()> done = std::move(p.onDone);
        done();  // may destroy h: touch nothing of it after this
      }
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { std::terminate(); }
};

// The spawned task whose step runs now on this thread; empty between steps
// and inside tasks driven by hand.
std::weak_ptr<Spawned>& current();

void endTask(const std::shared_ptr<Spawned>& task);

// Resumes h as a step of owner's task: ends the task instead when it was
// cancelled meanwhile, and does nothing when it has already ended.
void resumeStep(const std::weak_ptr<Spawned>& owner, bool owned,
                std::coroutine_handle<> h);

// Where an awaiter was suspended, so its resumption can be routed through
// resumeStep.
struct Suspension {
  std::weak_ptr<Spawned> owner;
  bool owned = false;
  static Suspension here() {
    Suspension s;
    s.owner = current();
    s.owned = !s.owner.expired();
    return s;
  }
  void resume(std::coroutine_handle<> h) const { resumeStep(owner, owned, h); }
};

}  // namespace detail

template <class T>
class Task;

namespace detail {

template <class T>
struct TaskPromise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object();
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct TaskPromise<void> : PromiseBase {
  Task<void> get_return_object();
  void return_void() {}
};

// Owns a task's frame; awaiting it runs the task at once and resumes the
// awaiting frame when it finishes.
template <class T>
class TaskFrame {
 public:
  using Handle = std::coroutine_handle<TaskPromise<T>>;
  TaskFrame(TaskFrame&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  TaskFrame& operator=(TaskFrame&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  ~TaskFrame() {
    if (h_) h_.destroy();
  }
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) {
    h_.promise().continuation = caller;
    return h_;
  }

 protected:
  explicit TaskFrame(Handle h) : h_(h) {}
  Handle h_;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task : public detail::TaskFrame<T> {
 public:
  using promise_type = detail::TaskPromise<T>;
  explicit Task(typename detail::TaskFrame<T>::Handle h)
      : detail::TaskFrame<T>(h) {}
  T await_resume() { return std::move(*this->h_.promise().value); }
};

template <>
class [[nodiscard]] Task<void> : public detail::TaskFrame<void> {
 public:
  using promise_type = detail::TaskPromise<void>;
  explicit Task(Handle h) : TaskFrame(h) {}
  void await_resume() {}
  // For the scope: takes the frame out of this task object.
  Handle release() { return std::exchange(h_, {}); }
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> detail::TaskPromise<void>::get_return_object() {
  return Task<void>(
      std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// A started task, held by whoever may cancel it. Copies refer to the same
// task; an empty handle refers to none.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::weak_ptr<detail::Spawned> task)
      : task_(std::move(task)) {}
  // Ends the task: at once when it is suspended, at its next resumption
  // when it is the one running now. Nothing for a finished task.
  void cancel() const;
  // True once the task finished or was ended.
  bool done() const;
  bool operator==(const TaskHandle& other) const {
    return !task_.owner_before(other.task_) && !other.task_.owner_before(task_);
  }

 private:
  std::weak_ptr<detail::Spawned> task_;
};

class TaskScope {
 public:
  TaskScope() = default;
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  // Ends every task still held.
  ~TaskScope() { endAll(); }

  // Starts the task: its first step runs from the event loop.
  TaskHandle spawn(Task<void> task);
  // Ends every task still held, each at its suspension point.
  void endAll();
  // Tasks started and not yet finished.
  std::size_t size() const { return tasks_.size(); }

 private:
  friend class TaskHandle;
  friend void detail::endTask(const std::shared_ptr<detail::Spawned>&);
  friend void detail::resumeStep(const std::weak_ptr<detail::Spawned>&, bool,
                                 std::coroutine_handle<>);
  void end(const std::shared_ptr<detail::Spawned>& task);

  std::list<std::shared_ptr<detail::Spawned>> tasks_;
};

}  // namespace brevane::model
