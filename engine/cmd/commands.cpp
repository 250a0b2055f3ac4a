#include "cmd/brief.h"
#include "cmd/command.h"
#include "cmd/config.h"
#include "cmd/du.h"
#include "cmd/explain.h"
#include "cmd/index.h"
#include "cmd/ledger.h"
#include "cmd/scan.h"
#include "cmd/serve.h"
#include "cmd/status.h"

namespace brevane::cmd {
Handler notAvailable(std::string name) {
  return [name = std::move(name)](Args) -> Status {
    return Fail(name + ": not available in this build");
  };
}

std::vector<Command> commandTable() {
  // Plug a command in by replacing its notAvailable entry with its handler.
  return {
      {"brief", runBrief},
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
