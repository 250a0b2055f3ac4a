/*
 * Forks and execs the server with a pipe on each side, then moves bytes with blocking writes and
 * deadline-bound reads. What a read brings gathers in buffered_, from which ReadLine hands out one
 * line per call. Ask takes the next line as its reply, so replies to earlier requests must be read
 * first. A server that runs until its input ends needs CloseInput before Wait, the order the
 * destructor follows too.
 */
#include "serve_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace brevane::e2e {
namespace {

// The pointers borrow the strings' own buffers, so the strings must outlive the result and stay
// unchanged. The closing null is the end mark execve needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> ptrs;
  for (std::string& s : strings) ptrs.push_back(s.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

}  // namespace

ServeClient::ServeClient(
    const std::string& binary,
    const std::map<std::string, std::optional<std::string>>& env) {
  std::vector<std::string> args{binary, "serve", "--stdio"};
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // Drops each inherited variable that env names, so a set value never appears twice and a
    // nullopt one is simply not added back.
    if (!env.contains(entry.substr(0, entry.find('=')))) vars.push_back(entry);
  }
  for (const auto& [name, value] : env) {
    if (value) vars.push_back(name + "=" + *value);
  }
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(vars);

  int to_child[2];
  int from_child[2];
  // Close-on-exec drops the original pipe ends in the child, while dup2's copies on 0 and 1 stay
  // open. Otherwise the child would hold the write end of its own input and never see it end.
  if (::pipe2(to_child, O_CLOEXEC) != 0 ||
      ::pipe2(from_child, O_CLOEXEC) != 0) {
    std::abort();
  }
  pid_ = ::fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    if (::dup2(to_child[0], 0) < 0 || ::dup2(from_child[1], 1) < 0) _exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  // A test that writes to a server that died must fail, not be killed.
  ::signal(SIGPIPE, SIG_IGN);
}

ServeClient::~ServeClient() {
  CloseInput();
  if (Wait(10000) < 0) {
    ::kill(pid_, SIGKILL);
    Wait(10000);
  }
  if (out_ >= 0) ::close(out_);
}

bool ServeClient::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> ServeClient::ReadLine(int timeout_ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // One read may bring several lines or part of one, so the buffer is searched before waiting
    // for more.
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buf[65536];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

nlohmann::json ServeClient::Ask(const nlohmann::json& request) {
  if (!Send(request.dump())) return nullptr;
  auto line = ReadLine();
  if (!line) return nullptr;
  return nlohmann::json::parse(*line, nullptr, /*allow_exceptions=*/false);
}

void ServeClient::CloseInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

int ServeClient::Wait(int timeout_ms) {
  // A child can be reaped only once; later calls, the destructor's included, get the stored
  // status.
  if (status_ >= 0) return status_;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int raw = 0;
    const pid_t got = ::waitpid(pid_, &raw, WNOHANG);
    if (got == pid_) {
      // A child killed by SIGKILL (9) gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (got < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace brevane::e2e
