// What the model needs of an engine: requests answered once each, and the
// stream of the engine's events. The app's link is the engine client
// running `brevane serve --stdio` (EngineProcess); tests that need an engine
// the real one cannot be (one that refuses an operation, holds a reply back
// or exits mid-request) script a fake behind the same interface.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/client/engine.h"

namespace brevane::model {

class EngineLink {
 public:
  virtual ~EngineLink() = default;
  // Sends one request; done runs exactly once, on any thread.
  virtual void request(std::string_view op, kit::Json args,
                       kit::Engine::Done done) = 0;
  virtual kit::EventStream& events() = 0;
  // Ends the engine process, if there is one (the app quitting).
  virtual void stop() {}
  // The last line the engine wrote on its standard error, if any.
  virtual std::optional<std::string> lastErrorLine() const {
    return std::nullopt;
  }
};

class EngineProcess : public EngineLink {
 public:
  EngineProcess(
      std::string executable, std::vector<std::string> arguments,
      std::optional<kit::Engine::Environment> environment = std::nullopt)
      : engine_(std::move(executable), std::move(arguments),
                std::move(environment)) {}

  void request(std::string_view op, kit::Json args,
               kit::Engine::Done done) override {
    engine_.request(op, std::move(args), std::move(done));
  }
  kit::EventStream& events() override { return engine_.events(); }
  void stop() override { engine_.stop(); }
  std::optional<std::string> lastErrorLine() const override {
    return engine_.lastErrorLine();
  }
  kit::Engine& engine() { return engine_; }

 private:
  kit::Engine engine_;
};

}  // namespace brevane::model
