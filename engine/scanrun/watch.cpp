#include "scanrun/watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "threads/start.h"

namespace brevane::scanrun {
namespace {

// The write end of the catcher's pipe: the handler may only make
// async-signal-safe calls, so it hands the signal number to the thread.
std::atomic<int> signalPipe{-1};
struct sigaction oldInt;
struct sigaction oldTerm;

void onSignal(int sig) {
  const int saved = errno;
  const int fd = signalPipe.load();
  if (fd >= 0) {
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = write(fd, &b, 1);
  }
  errno = saved;
}

}  // namespace

signalCatcher::signalCatcher(std::function<void()> onFirst)
    : onFirst_(std::move(onFirst)) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("brevane: signal catcher");
    return;
  }
  readFd_ = fds[0];
  (void)fcntl(fds[1], F_SETFL, O_NONBLOCK);
  auto started = threads::Start("signal catcher", [this] {
    bool first = true;
    for (;;) {
      unsigned char b = 0;
      const ssize_t n = read(readFd_, &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || b == 0) return;  // 0: the catcher is closing
      if (first && onFirst_) onFirst_();
      first = false;
    }
  });
  if (!started) {
    close(fds[0]);
    close(fds[1]);
    readFd_ = -1;
    status_ = std::unexpected(started.error());
    return;
  }
  thread_ = std::move(*started);
  signalPipe.store(fds[1]);
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);
  installed_ = true;
}

signalCatcher::~signalCatcher() {
  if (!installed_) return;
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  const int wfd = signalPipe.exchange(-1);
  const unsigned char stop = 0;
  // A full pipe still ends the thread: closing the write end gives EOF.
  [[maybe_unused]] ssize_t n = write(wfd, &stop, 1);
  close(wfd);
  if (thread_.joinable()) thread_.join();
  close(readFd_);
}

heartbeat::heartbeat(std::function<void()> beat,
                     std::chrono::nanoseconds every) {
  auto started =
      threads::Start("heartbeat", [this, beat = std::move(beat), every] {
        std::unique_lock lock(mu_);
        while (!cv_.wait_for(lock, every, [this] { return stop_; })) {
          lock.unlock();
          beat();
          lock.lock();
        }
      });
  if (!started) {
    status_ = std::unexpected(started.error());
    return;
  }
  thread_ = std::move(*started);
}

heartbeat::~heartbeat() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace brevane::scanrun
