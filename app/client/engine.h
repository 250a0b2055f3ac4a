// The app's link to the engine's JSON-line server (`brevane serve --stdio`).
//
// One child at a time, started by the first request (not by construction).
// Each child is a numbered generation; when it ends, only the requests sent
// to it fail ("engine exited: status N") and the next request starts the
// next generation. Ids run 1, 2, 3, ... across restarts.
//
// Per child three threads: a reader (splits the output into lines with a
// buffer of that child's own, so a late chunk of an ended child can never
// be spliced onto the next child's first reply), a writer with an unbounded
// queue (lines reach the child whole, in order, and no caller blocks on a
// full pipe), and a waiter (reaps the child and fails its requests once its
// output has been read to the end, so a reply written just before exit is
// delivered, not failed).
//
// A child whose replies cannot be read is ended as if it had crashed, its
// requests failing as bad responses, and the next request starts the next
// one: a reply line longer than the line limit (read no further, so memory
// stays bounded whatever the child writes), or silence of the reply limit
// while a request waits. A line that does not decode fails the request it
// names, or every request of its child when no id can be read from it.
// The child's standard error is read for its last line, which says why
// an engine fails when it says anything.
//
// One lock guards the current child, the id counter, the pending table and
// the start count; it is never held while writing, decoding, calling back
// or queueing an event. Callbacks run on the client's threads; they must
// not destroy the client.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/client/event_stream.h"
#include "app/client/response.h"

namespace brevane::kit {

class EngineError {
 public:
  enum class Kind {
    exited,       // "engine exited: " and why
    server,       // the engine's own error text
    badResponse,  // "bad response from engine" and why
    unsent,       // the request never reached the engine: why
  };

  static EngineError exited(std::string why) {
    return {Kind::exited, std::move(why)};
  }
  static EngineError server(std::string text) {
    return {Kind::server, std::move(text)};
  }
  static EngineError badResponse(std::string why = "") {
    return {Kind::badResponse, std::move(why)};
  }
  static EngineError unsent(std::string why) {
    return {Kind::unsent, std::move(why)};
  }

  Kind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }
  std::string description() const;
  friend bool operator==(const EngineError&, const EngineError&) = default;

 private:
  EngineError(Kind kind, std::string payload)
      : kind_(kind), payload_(std::move(payload)) {}
  Kind kind_;
  std::string payload_;
};

// Request lines longer than this fail unsent: the server answers them with a
// null id, which no caller could be told about.
inline constexpr std::size_t kMaxRequestLine = 1048576;

// The longest reply line read: fifty times the largest the engine writes
// (a tree reply stops at 20,000 nodes; with names of 200 bytes it is about
// 5 MB).
inline constexpr std::size_t kMaxReplyLine = 256u << 20;
// How long a child may write nothing while a request of it waits. The
// engine answers in well under a second; a tree of a large index takes a
// few.
inline constexpr std::chrono::seconds kReplySilence{30};

struct EngineLimits {
  std::size_t maxLine = kMaxReplyLine;
  std::chrono::milliseconds silence = kReplySilence;
};

class Engine {
 public:
  using Reply = std::expected<Response, EngineError>;
  using Done = std::function<void(Reply)>;
  using Environment = std::map<std::string, std::string>;
  using Log = std::function<void(const std::string&)>;

  // environment, when given, is the child's whole environment; else it
  // inherits this process's. log receives why a reply was refused
  // (stderr when empty).
  Engine(std::string executable, std::vector<std::string> arguments,
         std::optional<Environment> environment = std::nullopt,
         Log log = nullptr, EngineLimits limits = {});
  // Stops the child and waits for the client's threads.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Sends {args..., "op": op, "id": next id} and calls done exactly once:
  // with the reply, or server (ok false), exited (the child ended first,
  // or the line could not be written), badResponse (the reply line fails
  // strict decoding, or the child was ended for a line too long or for
  // silence; the payload says which) or unsent (no child could be started, the
  // request could not be serialised or is too long; then done runs before
  // request returns). args must be a JSON object.
  void request(std::string_view op, Json args, Done done);
  // request, waiting for the answer. Not from a callback of this client.
  Reply call(std::string_view op, Json args = Json::object());

  EventStream& events() { return events_; }
  // How many children were started.
  int starts() const;
  // Closes the child's input and returns once the child has exited and
  // been reaped: an idle engine ends at once; one still running after
  // 0.5 s is terminated, and killed 2 s later. Its requests fail when it
  // has ended. The client stays usable.
  void stop();
  // The current child's process id; -1 when none runs (for tests).
  pid_t pid() const;
  // The last non-empty line any child wrote on its standard error (cut to
  // a few hundred bytes); none before the first.
  std::optional<std::string> lastErrorLine() const;

 private:
  struct Child;
  struct Pending {
    int generation;
    Done done;
    std::chrono::steady_clock::time_point sent;
  };

  // With mutex_ held: the running child, started when there is none.
  Result<std::shared_ptr<Child>> startLocked();
  void readOutput(const std::shared_ptr<Child>& child);
  void writeInput(const std::shared_ptr<Child>& child);
  void waitChild(const std::shared_ptr<Child>& child);
  void handleLine(const std::shared_ptr<Child>& child, std::string_view line);
  // Hands each whole line of errors to handleErrorLine and keeps the rest;
  // all of it once the output has ended or the rest grows too long.
  void takeErrorLines(std::string& errors, bool ended);
  void handleErrorLine(std::string_view line);
  // Whether a request of child has waited longer than the silence limit
  // with nothing written since `heard`.
  bool silentTooLong(const std::shared_ptr<Child>& child,
                     std::chrono::steady_clock::time_point heard) const;
  void fail(std::int64_t id, EngineError error);
  // Fails every waiting request of child with error.
  void failAll(const std::shared_ptr<Child>& child, const EngineError& error);
  // Ends a child whose replies cannot be read, as if it had crashed: the
  // next request starts another.
  void abandon(const std::shared_ptr<Child>& child, const EngineError& error);
  void exited(const std::shared_ptr<Child>& child, int status);
  // With mutex_ held: joins the threads of children that have ended.
  void reapLocked();

  const std::string executable_;
  const std::vector<std::string> arguments_;
  const std::optional<Environment> environment_;
  const Log log_;
  const EngineLimits limits_;
  EventStream events_;

  mutable std::mutex mutex_;
  std::shared_ptr<Child> current_;
  std::vector<std::shared_ptr<Child>> children_;  // not yet joined
  std::int64_t nextID_ = 1;
  std::map<std::int64_t, Pending> pending_;
  int starts_ = 0;
  std::optional<std::string> lastErrorLine_;
};

}  // namespace brevane::kit
