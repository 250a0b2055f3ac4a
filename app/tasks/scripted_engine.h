// For tests: an engine that answers from a script, for the cases the real
// engine cannot produce (an operation refused, a reply without a node, a
// reply held back, a child that exits with requests pending). Every
// request is recorded; the script's answer comes back through the same
// queued path as a real reply.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tasks/engine_link.h"

namespace brevane::model::testing {

class ScriptedEngine : public EngineLink {
 public:
  struct Request {
    std::string op;
    kit::Json args;
  };
  // The answer to a request; none holds it back until release().
  using Script =
      std::function<std::optional<kit::Engine::Reply>(const Request&)>;

  explicit ScriptedEngine(Script script) : script_(std::move(script)) {}

  void request(std::string_view op, kit::Json args,
               kit::Engine::Done done) override {
    Request r{std::string(op), std::move(args)};
    requests.push_back(r);
    std::optional<kit::Engine::Reply> reply = script_(r);
    if (reply) {
      done(std::move(*reply));
    } else {
      held_.push_back(std::move(done));
      heldRequests_.push_back(std::move(r));
    }
  }
  kit::EventStream& events() override { return events_; }

  // Answers the held requests with the script's answer now.
  void release(const Script& answer) {
    auto held = std::move(held_);
    auto asked = std::move(heldRequests_);
    for (std::size_t i = 0; i < held.size(); ++i) {
      held[i](answer(asked[i]).value());
    }
  }
  std::size_t heldCount() const { return held_.size(); }
  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    for (const Request& r : requests) out.push_back(r.op);
    return out;
  }

  std::vector<Request> requests;

 private:
  Script script_;
  kit::EventStream events_;
  std::vector<kit::Engine::Done> held_;
  std::vector<Request> heldRequests_;
};

// A reply decoded from a JSON line, as the engine client would give it.
kit::Engine::Reply ReplyOf(const kit::Json& line);
// The engine's error replies.
kit::Engine::Reply Refused(std::string text);

}  // namespace brevane::model::testing
