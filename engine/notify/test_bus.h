// Test support: a private session bus (a real dbus-daemon started for the
// test) with a small notification server on it that records every
// notification it receives. Tests skip when dbus-daemon is missing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp so that the daemon inherits the test's environment.
extern char** environ;

namespace brevane::notify::testing {

struct Received {
  std::string app, title, body;
};

// Owns a daemon process and, once StartServer has been called, a server connection with a thread
// that serves it. The thread writes received_ under mu_ while the test reads copies of it, and
// stop_ is how the destructor ends the thread.
class TestBus {
 public:
  // Starts dbus-daemon on a socket in dir; ok() tells whether it runs.
  explicit TestBus(const std::string& dir) {
    socket_ = dir + "/bus";
    address_ = "unix:path=" + socket_;
    std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork",
                                     "--nopidfile", "--address=" + address_};
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must not change from here until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&daemon_, "dbus-daemon", &fa, nullptr, argv.data(),
                     environ) != 0) {
      daemon_ = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // The socket file appears when the daemon binds it, a moment before it
    // listens: wait until a connection is accepted, not just for the file.
    for (int i = 0; daemon_ > 0 && i < 500; ++i) {
      if (Accepts()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached when the spawn failed or when 500 tries 10 ms apart, about 5 seconds, found no
    // listener. Stop sets daemon_ to -1, so ok() is false.
    Stop();
  }
  ~TestBus() {
    // The server goes first, so its connection is closed while the daemon is still running.
    StopServer();
    Stop();
  }
  bool ok() const { return daemon_ > 0; }
  const std::string& address() const { return address_; }

  // Serves org.freedesktop.Notifications until destruction.
  bool StartServer() {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return false;
    // Stored before the steps that can fail, so the destructor releases the connection even when
    // this returns false.
    bus_ = bus;
    if (sd_bus_set_address(bus, address_.c_str()) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", kVtable,
                                 this) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) {
      return false;
    }
    // Started after the name has been acquired, so a client may call as soon as StartServer
    // returns true. From here on the connection is used by this thread alone until it is joined.
    server_ = std::thread([this] {
      while (!stop_) {
        int r = sd_bus_process(bus_, nullptr);
        if (r < 0) break;
        // A positive result means work was done and more may be queued, so processing goes on
        // without waiting.
        if (r > 0) continue;
        // Waits at most 50 ms, which bounds how long a set stop_ goes unnoticed.
        sd_bus_wait(bus_, 50'000);
      }
    });
    return true;
  }

  std::vector<Received> received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  static int OnNotify(sd_bus_message* m, void* self, sd_bus_error*) {
    const char *app, *icon, *title, *body;
    uint32_t replaces;
    // Reads the first five arguments and leaves actions, hints and timeout unread. The pointers
    // belong to the message, so the texts are copied into received_.
    if (sd_bus_message_read(m, "susss", &app, &replaces, &icon, &title, &body) <
        0) {
      return -EINVAL;
    }
    auto* t = static_cast<TestBus*>(self);
    {
      std::lock_guard lock(t->mu_);
      t->received_.push_back({app, title, body});
    }
    return sd_bus_reply_method_return(m, "u", 1u);
  }
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", OnNotify,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  bool Accepts() const {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // Leaves room for the terminating zero, which copy does not write; it comes from the
    // zero-initialised sa.
    if (socket_.size() >= sizeof sa.sun_path) return false;
    socket_.copy(sa.sun_path, socket_.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
  }

  void StopServer() {
    // The flag must be set before the join, and the join must finish before the connection is
    // released, because the thread still uses it.
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
  void Stop() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      // Waiting reaps the child, so no zombie is left and the daemon has ended before Stop
      // returns.
      int status = 0;
      ::waitpid(daemon_, &status, 0);
    }
    daemon_ = -1;
  }

  std::string socket_, address_;
  pid_t daemon_ = -1;
  sd_bus* bus_ = nullptr;
  std::thread server_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<Received> received_;
};

}  // namespace brevane::notify::testing
