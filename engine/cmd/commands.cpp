serve.h "/command.h" serve.h "/config.h" serve.h
    "/du.h" serve.h "/explain.h" serve.h "/index.h" serve.h
    "/ledger.h" serve.h "/scan.h" serve.h "/serve.h"

    namespace brevane::cmd {
  Handler notAvailable(std::string name) {
    return [name = std::move(name)](Args) -> Status {
      return Fail(name + ": not available in this build");
    };
  }

  std::vector<Command> commandTable() {
    // Plug a command in by replacing its notAvailable entry with its handler.
    return {
        {"brief", notAvailable("brief")},
        {"status", runStatus},
        {"top", notAvailable("top")},
        {"du", runDu},
        {"ls", notAvailable("ls")},
        {"explain", runExplain},
        {"ledger", runLedger},
        {"growth", notAvailable("growth")},
        {"forecast", notAvailable("forecast")},
        {"serve", runServe},
        {"query", notAvailable("query")},
        {"agent", notAvailable("agent")},
        {"config", runConfig},
        {"install-cli", notAvailable("install-cli")},
        {"bench", notAvailable("bench")},
        {"scan", runScan},
        {"index", runIndex},
        {"help", runHelp},
    };
  }

}  // namespace brevane::cmd
