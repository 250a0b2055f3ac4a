#include "app/tasks/task.h"

#include <algorithm>

#include "app/tasks/main_thread.h"

namespace brevane::model {

namespace detail {

std::weak_ptr<Spawned>& current() {
  thread_local std::weak_ptr<Spawned> running;
  return running;
}

// Ends the task's frame, through its scope when it still has one.
void endTask(const std::shared_ptr<Spawned>& task) {
  if (task->scope != nullptr) {
    task->scope->end(task);
    return;
  }
  std::coroutine_handle<> frame = std::exchange(task->frame, {});
  task->finished = true;
  if (frame) frame.destroy();
}

void resumeStep(const std::weak_ptr<Spawned>& owner, bool owned,
                std::coroutine_handle<> h) {
  if (!owned) {
    h.resume();
    return;
  }
  std::shared_ptr<Spawned> task = owner.lock();
  if (task == nullptr || task->finished || !task->frame) return;
  if (task->cancelled) {
    endTask(task);
    return;
  }
  std::weak_ptr<Spawned> outer = std::exchange(current(), task);
  task->running = true;
  h.resume();
  task->running = false;
  current() = std::move(outer);
  if (task->cancelled && !task->finished) endTask(task);
}

}  // namespace detail

void TaskHandle::cancel() const {
  std::shared_ptr<detail::Spawned> task = task_.lock();
  if (task == nullptr || task->finished || task->scope == nullptr) return;
  task->scope->end(task);
}

bool TaskHandle::done() const {
  std::shared_ptr<detail::Spawned> task = task_.lock();
  return task == nullptr || task->finished || !task->frame;
}

TaskHandle TaskScope::spawn(Task<void> body) {
  auto frame = body.release();
  auto spawned = std::make_shared<detail::Spawned>();
  spawned->frame = frame;
  spawned->scope = this;
  tasks_.push_back(spawned);
  std::weak_ptr<detail::Spawned> weak = spawned;
  frame.promise().onDone = [weak] {
    std::shared_ptr<detail::Spawned> task = weak.lock();
    if (task == nullptr) return;
    task->finished = true;
    detail::endTask(task);
  };
  postToMain([weak] {
    std::shared_ptr<detail::Spawned> task = weak.lock();
    if (task == nullptr || !task->frame) return;
    detail::resumeStep(weak, true, task->frame);
  });
  return TaskHandle(weak);
}

void TaskScope::end(const std::shared_ptr<detail::Spawned>& task) {
  if (task->running && !task->finished) {
    // The task is in the middle of a step: end it when the step is over.
    task->cancelled = true;
    return;
  }
  tasks_.remove(task);
  task->scope = nullptr;
  std::coroutine_handle<> frame = std::exchange(task->frame, {});
  task->finished = true;
  if (frame) frame.destroy();
}

void TaskScope::endAll() {
  while (!tasks_.empty()) {
    std::shared_ptr<detail::Spawned> task = tasks_.front();
    if (task->running) {
      // Ending a scope from one of its own tasks: that task stops touching
      // the scope; its frame ends when its step is over.
      tasks_.pop_front();
      task->cancelled = true;
      task->scope = nullptr;
      continue;
    }
    end(task);
  }
}

}  // namespace brevane::model
