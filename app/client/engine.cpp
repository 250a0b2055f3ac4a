#include "app/client/engine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <thread>
#include <utility>

#include "app/client/reply_id.h"
#include "cli/json_parse.h"
#include "proc/spawn.h"

namespace brevane::kit {
namespace {

using Clock = std::chrono::steady_clock;

// How long an ended child's output may stay open (a process it left
// behind holding the pipe) before its requests are failed anyway.
constexpr auto kOutputGrace = std::chrono::seconds(1);
// Ending a child: how long it has to end in order once its input closes
// (an idle engine takes milliseconds; one busy with a request finishes it
// first), and how long once terminated before it is killed. Each is a
// limit: the wait ends with the child's exit.
constexpr auto kStopGrace = std::chrono::milliseconds(500);
constexpr auto kKillGrace = std::chrono::seconds(2);
// The size asked for the child's output pipe, and of each read from it.
constexpr int kPipeBytes = 1 << 20;
// The longest error line kept, and the most of one line held while its end
// has not come.
constexpr std::size_t kErrorLineBytes = 300;
constexpr std::size_t kErrorBufferBytes = 64 << 10;
// How often the reader looks for a silent child when nothing comes.
constexpr auto kSilenceTick = std::chrono::milliseconds(1000);

std::string Bytes(std::size_t n) {
  if (n % (1 << 20) == 0) return std::to_string(n >> 20) + " MiB";
  return std::to_string(n) + " bytes";
}

void CloseFD(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string EngineError::description() const {
  switch (kind_) {
    case Kind::exited:
      return "engine exited: " + payload_;
    case Kind::badResponse:
      return payload_.empty() ? "bad response from engine"
                              : "bad response from engine: " + payload_;
    case Kind::server:
    case Kind::unsent:
      break;
  }
  return payload_;
}

struct Engine::Child {
  pid_t pid = -1;
  int generation = 0;
  int out = -1;   // the reader's end of the child's standard output
  int err = -1;   // the reader's end of the child's standard error
  int in = -1;    // the writer's end of the child's standard input
  int wake = -1;  // an eventfd that tells the reader to stop

  // The writer's queue of (id, line).
  std::mutex queueMutex;
  std::condition_variable queueReady;
  std::deque<std::pair<std::int64_t, std::string>> queue;
  bool closing = false;

  // The process: running until reaped; signals are sent under stateMutex
  // only while running, so they never reach a reused process id.
  std::mutex stateMutex;
  std::condition_variable stateChanged;
  bool running = true;
  bool outputEnded = false;
  bool done = false;  // every thread of the child has finished its work

  std::thread reader;
  std::thread writer;
  std::thread waiter;

  ~Child() {
    CloseFD(out);
    CloseFD(err);
    CloseFD(in);
    CloseFD(wake);
  }

  bool isRunning() {
    std::lock_guard lock(stateMutex);
    return running;
  }
  void signal(int sig) {
    std::lock_guard lock(stateMutex);
    if (running) ::kill(pid, sig);
  }
  // Lets the writer finish what is queued, then close the child's input.
  void closeInput() {
    {
      std::lock_guard lock(queueMutex);
      closing = true;
    }
    queueReady.notify_all();
  }
  // Waits until the child has been reaped or the time is up.
  bool waitEnded(Clock::duration limit) {
    std::unique_lock lock(stateMutex);
    return stateChanged.wait_for(lock, limit, [&] { return !running; });
  }
  // Closes the input, which ends the server in order, and waits for the
  // child's exit; a child that outlives the grace is terminated, then
  // killed. Returns once the child has been reaped.
  void end() {
    closeInput();
    if (waitEnded(kStopGrace)) return;
    signal(SIGTERM);
    if (waitEnded(kKillGrace)) return;
    signal(SIGKILL);
    std::unique_lock lock(stateMutex);
    stateChanged.wait(lock, [&] { return !running; });
  }
};

Engine::Engine(std::string executable, std::vector<std::string> arguments,
               std::optional<Environment> environment, Log log,
               EngineLimits limits)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      log_(log ? std::move(log) : [](const std::string& message) {
        std::fprintf(stderr, "brevane: engine: %s\n", message.c_str());
      }),
      limits_(limits) {}

Engine::~Engine() {
  stop();
  std::vector<std::shared_ptr<Child>> children;
  {
    std::lock_guard lock(mutex_);
    children.swap(children_);
  }
  for (const auto& child : children) {
    child->end();
    child->waiter.join();
  }
}

int Engine::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

pid_t Engine::pid() const {
  std::lock_guard lock(mutex_);
  return current_ ? current_->pid : -1;
}

std::optional<std::string> Engine::lastErrorLine() const {
  std::lock_guard lock(mutex_);
  return lastErrorLine_;
}

Result<std::shared_ptr<Engine::Child>> Engine::startLocked() {
  reapLocked();
  if (current_ && current_->isRunning()) return current_;

  auto child = std::make_shared<Child>();
  int input[2];
  int output[2];
  int error[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    return FailErrno(errno, "start engine: pipe");
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(input[0]);
    ::close(input[1]);
    return FailErrno(err, "start engine: pipe");
  }
  if (::pipe2(error, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int err = errno;
    for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
    return FailErrno(err, "start engine: pipe");
  }
  // A reply of a large tree is megabytes: a wider pipe lets the engine
  // write it in a few large pieces instead of a thousand small ones.
  // (Unprivileged processes may ask for up to 1 MiB; a refusal keeps the
  // default.)
  (void)::fcntl(output[0], F_SETPIPE_SZ, kPipeBytes);
  child->in = input[1];
  child->out = output[0];
  child->err = error[0];
  child->wake = ::eventfd(0, EFD_CLOEXEC);

  proc::SpawnSpec spec;
  spec.Argv.push_back(executable_);
  spec.Argv.insert(spec.Argv.end(), arguments_.begin(), arguments_.end());
  if (environment_) {
    std::vector<std::string> env;
    for (const auto& [key, value] : *environment_) {
      env.push_back(key + "=" + value);
    }
    spec.Env = std::move(env);
  }
  spec.Stdin = input[0];
  spec.Stdout = output[1];
  spec.Stderr = error[1];
  spec.What = "start engine " + executable_;
  Result<pid_t> pid = proc::Spawn(spec);
  ::close(input[0]);
  ::close(output[1]);
  ::close(error[1]);
  if (!pid) return std::unexpected(pid.error());
  if (child->wake < 0) {
    // Without its wake-up descriptor the reader could not be stopped; the
    // child is ended at once and the request fails.
    const int err = errno;
    ::kill(*pid, SIGKILL);
    ::waitpid(*pid, nullptr, 0);
    return FailErrno(err, "start engine: eventfd");
  }

  child->pid = *pid;
  child->generation = ++starts_;
  child->reader = std::thread([this, child] { readOutput(child); });
  child->writer = std::thread([this, child] { writeInput(child); });
  child->waiter = std::thread([this, child] { waitChild(child); });
  current_ = child;
  children_.push_back(child);
  return child;
}

void Engine::reapLocked() {
  for (auto it = children_.begin(); it != children_.end();) {
    const std::shared_ptr<Child>& child = *it;
    bool done = false;
    {
      std::lock_guard lock(child->stateMutex);
      done = child->done;
    }
    if (done && child->waiter.get_id() != std::this_thread::get_id()) {
      child->waiter.join();
      it = children_.erase(it);
    } else {
      ++it;
    }
  }
}

void Engine::request(std::string_view op, Json args, Done done) {
  if (!args.is_object()) {
    done(std::unexpected(
        EngineError::unsent("request arguments must be a JSON object")));
    return;
  }
  std::unique_lock lock(mutex_);
  Result<std::shared_ptr<Child>> started = startLocked();
  if (!started) {
    lock.unlock();
    done(std::unexpected(EngineError::unsent(started.error().message())));
    return;
  }
  std::shared_ptr<Child> child = *started;
  const std::int64_t id = nextID_++;
  args["op"] = op;
  args["id"] = id;
  std::string line;
  try {
    line = args.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    lock.unlock();
    done(std::unexpected(
        EngineError::unsent(std::string("serialise request: ") + e.what())));
    return;
  }
  if (line.size() > kMaxRequestLine) {
    lock.unlock();
    done(std::unexpected(EngineError::unsent("request line too long (limit " +
                                             std::to_string(kMaxRequestLine) +
                                             " bytes)")));
    return;
  }
  line.push_back('\n');
  pending_.emplace(id,
                   Pending{child->generation, std::move(done), Clock::now()});
  lock.unlock();

  {
    std::lock_guard queue(child->queueMutex);
    // A child whose input is closing has ended or been stopped; its end
    // fails this request.
    if (!child->closing) child->queue.emplace_back(id, std::move(line));
  }
  child->queueReady.notify_one();
}

Engine::Reply Engine::call(std::string_view op, Json args) {
  auto answer = std::make_shared<std::promise<Reply>>();
  std::future<Reply> reply = answer->get_future();
  request(op, std::move(args),
          [answer](Reply r) { answer->set_value(std::move(r)); });
  return reply.get();
}

void Engine::stop() {
  std::shared_ptr<Child> child;
  {
    std::lock_guard lock(mutex_);
    child = std::move(current_);
    current_.reset();
  }
  if (child) child->end();
}

void Engine::readOutput(const std::shared_ptr<Child>& child) {
  std::string buffer;
  std::size_t scanned = 0;  // bytes of buffer known to hold no newline
  std::string errors;       // the child's standard error not yet split
  std::vector<char> chunk(kPipeBytes);
  const auto tick = std::min<Clock::duration>(limits_.silence, kSilenceTick);
  const int tickMs = static_cast<int>(std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(tick).count()));
  const std::string silence =
      "no reply in " +
      std::to_string(
          std::chrono::duration_cast<std::chrono::seconds>(limits_.silence)
              .count()) +
      " s";
  Clock::time_point heard = Clock::now();
  int errFd = child->err;
  for (;;) {
    pollfd fds[3] = {
        {child->out, POLLIN, 0}, {child->wake, POLLIN, 0}, {errFd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, tickMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[2].revents != 0) {
      const ssize_t n = ::read(errFd, chunk.data(), chunk.size());
      if (n > 0) {
        errors.append(chunk.data(), static_cast<std::size_t>(n));
        takeErrorLines(errors, false);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        takeErrorLines(errors, true);
        errFd = -1;  // poll skips it from now on
      }
    }
    if (fds[0].revents == 0) {
      if (silentTooLong(child, heard)) {
        abandon(child, EngineError::badResponse(silence));
        break;
      }
      continue;
    }
    // Read straight onto the buffer's end: a reply of megabytes read into
    // a chunk first was copied in whole once more.
    const std::size_t held = buffer.size();
    ssize_t n = 0;
    buffer.resize_and_overwrite(
        held + chunk.size(), [&](char* bytes, std::size_t) {
          n = ::read(child->out, bytes + held, chunk.size());
          return held + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        });
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    heard = Clock::now();
    std::size_t start = 0;
    for (;;) {
      const std::size_t newline = buffer.find('\n', std::max(start, scanned));
      if (newline == std::string::npos) break;
      handleLine(child,
                 std::string_view(buffer).substr(start, newline - start));
      start = newline + 1;
    }
    buffer.erase(0, start);
    scanned = buffer.size();
    // A line past the limit is read no further: whatever the child goes on
    // writing costs no memory here.
    if (buffer.size() > limits_.maxLine) {
      abandon(child, EngineError::badResponse("reply line longer than " +
                                              Bytes(limits_.maxLine)));
      break;
    }
  }
  // What the child wrote on its standard error before it ended.
  if (errFd >= 0) {
    for (;;) {
      const ssize_t n = ::read(errFd, chunk.data(), chunk.size());
      if (n <= 0) break;
      errors.append(chunk.data(), static_cast<std::size_t>(n));
      takeErrorLines(errors, false);
    }
    takeErrorLines(errors, true);
  }
  {
    std::lock_guard lock(child->stateMutex);
    child->outputEnded = true;
  }
  child->stateChanged.notify_all();
}

void Engine::takeErrorLines(std::string& errors, bool ended) {
  std::size_t start = 0;
  for (std::size_t nl; (nl = errors.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    handleErrorLine(std::string_view(errors).substr(start, nl - start));
  }
  errors.erase(0, start);
  if (ended || errors.size() > kErrorBufferBytes) {
    handleErrorLine(errors);
    errors.clear();
  }
}

void Engine::handleErrorLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
    line.remove_suffix(1);
  }
  if (line.empty()) return;
  std::string kept(line.substr(0, kErrorLineBytes));
  if (line.size() > kErrorLineBytes) kept += "…";
  std::lock_guard lock(mutex_);
  lastErrorLine_ = std::move(kept);
}

bool Engine::silentTooLong(const std::shared_ptr<Child>& child,
                           Clock::time_point heard) const {
  const Clock::time_point now = Clock::now();
  if (now - heard < limits_.silence) return false;
  std::lock_guard lock(mutex_);
  for (const auto& [id, pending] : pending_) {
    if (pending.generation == child->generation &&
        now - pending.sent >= limits_.silence) {
      return true;
    }
  }
  return false;
}

void Engine::abandon(const std::shared_ptr<Child>& child,
                     const EngineError& error) {
  log_("engine ended: " + error.payload());
  {
    std::lock_guard lock(mutex_);
    if (current_ == child) current_.reset();
  }
  failAll(child, error);
  child->closeInput();
  child->signal(SIGKILL);
}

void Engine::failAll(const std::shared_ptr<Child>& child,
                     const EngineError& error) {
  std::vector<Done> failed;
  {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.generation == child->generation) {
        failed.push_back(std::move(it->second.done));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Done& done : failed) done(std::unexpected(error));
}

void Engine::writeInput(const std::shared_ptr<Child>& child) {
  // A write to an ended child must fail with EPIPE, not end the app.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    std::pair<std::int64_t, std::string> item;
    {
      std::unique_lock lock(child->queueMutex);
      child->queueReady.wait(
          lock, [&] { return !child->queue.empty() || child->closing; });
      if (child->queue.empty()) break;
      item = std::move(child->queue.front());
      child->queue.pop_front();
    }
    std::string_view rest = item.second;
    while (!rest.empty()) {
      const ssize_t n = ::write(child->in, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        fail(item.first,
             EngineError::exited(
                 Error::FromErrno(errno, "write request").message()));
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Closing the input is how the server learns to end.
  CloseFD(child->in);
}

void Engine::waitChild(const std::shared_ptr<Child>& child) {
  siginfo_t info{};
  // Waits without reaping, so that the process id stays ours until
  // `running` is cleared under the lock that signals are sent under.
  while (::waitid(P_PID, static_cast<id_t>(child->pid), &info,
                  WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  // "status N": the exit code, or the number of the signal that ended it.
  const int status = info.si_status;
  {
    std::lock_guard lock(child->stateMutex);
    ::waitpid(child->pid, nullptr, 0);
    child->running = false;
  }
  child->stateChanged.notify_all();
  {
    std::unique_lock lock(child->stateMutex);
    if (!child->stateChanged.wait_for(lock, kOutputGrace,
                                      [&] { return child->outputEnded; })) {
      const std::uint64_t one = 1;
      if (::write(child->wake, &one, sizeof one) < 0) {
        // The reader then ends with the output's end instead.
      }
    }
  }
  child->reader.join();
  exited(child, status);
  child->closeInput();
  child->writer.join();
  std::lock_guard lock(child->stateMutex);
  child->done = true;
}

void Engine::handleLine(const std::shared_ptr<Child>& child,
                        std::string_view line) {
  if (line.empty()) return;
  Result<Response> decoded = DecodeResponse(line);
  if (!decoded) {
    // The request the line names fails now, with the decoder's reason,
    // rather than when the child ends, which for a long-lived child is
    // never. A line naming no readable id fails every request waiting on
    // this child: any of them may be the one it answered.
    const std::string why = decoded.error().message();
    const ReplyIDText named = ReadReplyID(line);
    if (named.id) {
      {
        std::lock_guard lock(mutex_);
        if (!pending_.contains(*named.id)) return;
      }
      log_("reply " + std::to_string(*named.id) + " refused: " + why);
      fail(*named.id, EngineError::badResponse(why));
      return;
    }
    // A well-formed line without an id is an event (or the server's answer
    // to a line it could not read): it answers no request.
    if (Result<Json> value = cli::ParseJSON(line, kMaxLineDepth);
        !named.named && value && value->is_object()) {
      log_("event refused: " + why);
      return;
    }
    log_("line without a readable id refused: " + why);
    failAll(child, EngineError::badResponse(why));
    return;
  }
  Response& response = *decoded;
  if (!response.id) {
    if (response.event) {
      events_.push(std::move(response));
    } else if (ReadReplyID(line).named) {
      // A reply whose id is no integer ("id":5.0): any waiting request may
      // be the one it answers.
      log_("line without a readable id refused: id: expected an integer");
      failAll(child, EngineError::badResponse("id: expected an integer"));
    }
    return;
  }
  Done done;
  {
    std::lock_guard lock(mutex_);
    const auto it = pending_.find(*response.id);
    if (it == pending_.end()) return;
    done = std::move(it->second.done);
    pending_.erase(it);
  }
  if (response.ok && !*response.ok) {
    done(std::unexpected(
        EngineError::server(response.error.value_or("request failed"))));
    return;
  }
  response.raw = std::string(line);
  done(std::move(response));
}

void Engine::fail(std::int64_t id, EngineError error) {
  Done done;
  {
    std::lock_guard lock(mutex_);
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    done = std::move(it->second.done);
    pending_.erase(it);
  }
  done(std::unexpected(std::move(error)));
}

void Engine::exited(const std::shared_ptr<Child>& child, int status) {
  {
    std::lock_guard lock(mutex_);
    if (current_ == child) current_.reset();
  }
  failAll(child, EngineError::exited("status " + std::to_string(status)));
}

}  // namespace brevane::kit
