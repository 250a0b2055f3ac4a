#include "scanrun/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <utility>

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

// What the catcher's thread shares with the catcher: the thread is not
// waited for at destruction, so it owns its part and closes the read end.
// The read end is non-blocking and every byte is read under the lock, by
// the thread or by the closing catcher, so a caught signal is handled
// exactly once, and never after the catcher is gone.
struct signalCatcher::state {
  std::mutex mu;
  std::function<void()> onFirst;  // cleared once run or closed
  int readFd = -1;

  enum class got { signal, nothing, closing };

  // Reads one byte; the caller holds mu.
  got readOne() {
    unsigned char b = 0;
    ssize_t n = 0;
    do {
      n = read(readFd, &b, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) return got::nothing;
    if (n <= 0 || b == 0) return got::closing;  // 0 or end of file
    if (onFirst) std::exchange(onFirst, nullptr)();
    return got::signal;
  }
};

signalCatcher::signalCatcher(std::function<void()> onFirst)
    : state_(std::make_shared<state>()) {
  state_->onFirst = std::move(onFirst);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("brevane: signal catcher");
    return;
  }
  state_->readFd = fds[0];
  (void)fcntl(fds[0], F_SETFL, O_NONBLOCK);
  (void)fcntl(fds[1], F_SETFL, O_NONBLOCK);
  auto started = threads::Start("signal catcher", [s = state_] {
    for (;;) {
      pollfd p{s->readFd, POLLIN, 0};
      if (poll(&p, 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      std::lock_guard lock(s->mu);
      if (s->readOne() == state::got::closing) break;
    }
    std::lock_guard lock(s->mu);
    close(s->readFd);
    s->readFd = -1;  // a closing catcher's read then finds nothing
  });
  if (!started) {
    close(fds[0]);
    close(fds[1]);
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
  {
    // A signal still in the pipe is handled here, as if the thread had
    // read it before being joined; after this, onFirst never runs.
    std::lock_guard lock(state_->mu);
    while (state_->readOne() == state::got::signal) {
    }
    state_->onFirst = nullptr;
  }
  const unsigned char stop = 0;
  // A full pipe still ends the thread: closing the write end gives EOF.
  [[maybe_unused]] ssize_t n = write(wfd, &stop, 1);
  close(wfd);
  threads::LetEnd(std::move(thread_));
}

struct heartbeat::state {
  std::mutex mu;  // held across each beat
  std::condition_variable cv;
  bool stop = false;
};

heartbeat::heartbeat(std::function<void()> beat, std::chrono::nanoseconds every)
    : state_(std::make_shared<state>()) {
  auto started =
      threads::Start("heartbeat", [s = state_, beat = std::move(beat), every] {
        std::unique_lock lock(s->mu);
        // The beat runs under the lock, so the destructor's stop waits for
        // a beat in progress and no beat starts after it.
        while (!s->cv.wait_for(lock, every, [&] { return s->stop; })) beat();
      });
  if (!started) {
    status_ = std::unexpected(started.error());
    return;
  }
  thread_ = std::move(*started);
}

heartbeat::~heartbeat() {
  {
    std::lock_guard lock(state_->mu);
    state_->stop = true;
  }
  state_->cv.notify_all();
  threads::LetEnd(std::move(thread_));
}

}  // namespace brevane::scanrun
