/*
 * Turns termination signals into an ordinary Qt quit by way of a socket pair. The pair is
 * file-level state because a signal handler receives no object pointer, and the constructor
 * creates it before installing any handler.
 */
#include "app/shell/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace brevane::ui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read by the event loop.
int pair_[2] = {-1, -1};

void OnSignal(int) {
  // write() may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const char byte = 1;
  // Async-signal-safe; a full buffer already holds a wake-up.
  (void)!::write(pair_[0], &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0,
                   pair_) != 0) {
    // Without a pair no handler is installed, so the signals keep the action they had.
    return;
  }
  auto* notifier = new QSocketNotifier(pair_[1], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [] {
    char bytes[64];
    // Drains the queued bytes, so several signals lead to one quit; the non-blocking socket ends
    // the loop once empty.
    while (::read(pair_[1], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  // Default actions come back before the descriptors close, so no handler writes to a closed one.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
  for (int& fd : pair_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace brevane::ui
