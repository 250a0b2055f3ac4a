/*
 * Maps each command word to its handler; the entry point looks up the first argument here and
 * passes the rest on.
 */
#include "cmd/agent.h"
#include "cmd/bench.h"
#include "cmd/brief.h"
#include "cmd/command.h"
#include "cmd/config.h"
#include "cmd/du.h"
#include "cmd/explain.h"
#include "cmd/forecast.h"
#include "cmd/growth.h"
#include "cmd/index.h"
#include "cmd/install_cli.h"
#include "cmd/ledger.h"
#include "cmd/ls.h"
#include "cmd/query.h"
#include "cmd/scan.h"
#include "cmd/serve.h"
#include "cmd/status.h"
#include "cmd/top.h"

namespace brevane::cmd {

// Returns a new vector, so a caller has to keep it alive while a span over it is in use. The
// lookup stops at the first match, so a repeated word would leave its second handler unreachable.
std::vector<Command> commandTable() {
  return {
      {"brief", runBrief},
      {"status", runStatus},
      {"top", runTop},
      {"du", runDu},
      {"ls", runLs},
      {"explain", runExplain},
      {"ledger", runLedger},
      {"growth", runGrowth},
      {"forecast", runForecast},
      {"serve", runServe},
      {"query", runQuery},
      {"agent", runAgent},
      {"config", runConfig},
      {"install-cli", runInstallCLI},
      {"bench", runBench},
      {"scan", runScan},
      {"index", runIndex},
      {"help", runHelp},
  };
}

}  // namespace brevane::cmd
