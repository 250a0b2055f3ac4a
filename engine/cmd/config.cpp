/*
 * Dispatches config get and config set on the first argument, against the store directory from
 * agent::Dir. Both read the settings through Load and pass the store's default history budget to
 * the printing code. A wrong word or argument count ends in the usage line with exit status 2.
 */
#include "cmd/config.h"

#include "agent/config.h"
#include "agent/config_set.h"
#include "agent/config_text.h"
#include "agent/paths.h"
#include "cli/flags.h"
#include "cli/json.h"
#include "cli/output.h"
#include "growth/store.h"

namespace brevane::cmd {
namespace {

constexpr std::string_view kConfigUsage =
    "usage: brevane config get [--json] | brevane config set scan-every "
    "manual|1h|6h|12h|24h|1w | battery-min PERCENT|off | auto-update on|off | "
    "throttle 10|25|50|75|none | history-budget SIZE|default";

Error ConfigUsage() { return Error::Exit(2, Error(std::string(kConfigUsage))); }

// The settings as the file holds them now; any problem with the file is
// this command's failure (the agent, by contrast, logs it and goes on).
Result<agent::Config> Load(const std::string& store) {
  auto home = agent::HomeDir();
  if (!home) return std::unexpected(home.error());
  agent::LoadedConfig loaded = agent::LoadConfig(store, *home);
  // LoadConfig hands back settings and error side by side, so the error has to be checked before
  // the settings are used.
  if (loaded.error) return std::unexpected(*loaded.error);
  return std::move(loaded.config);
}

Status Get(const std::string& store, Args args) {
  bool json = false;
  cli::FlagSet flags("config get");
  flags.Bool(&json, "json", false, "JSON output");
  if (Status st = flags.Parse(args); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  if (!flags.Args().empty()) return std::unexpected(ConfigUsage());
  auto cfg = Load(store);
  if (!cfg) return std::unexpected(cfg.error());
  const std::uint64_t default_budget = growth::DefaultBudget(store);
  if (json)
    return cli::printJSON(agent::ConfigDoc(*cfg, store, default_budget));
  return cli::WriteText(stdout, agent::ConfigText(*cfg, store, default_budget));
}

// Writes the setting, then reads the file again, so the confirmation is built from what was stored
// and not from what was typed. An error from SetConfig exits with 2; one from the reload keeps its
// own status, and by then the change has been made.
Status Set(const std::string& store, const std::string& key,
           const std::string& value) {
  if (Status st = agent::SetConfig(store, key, value); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  auto cfg = Load(store);
  if (!cfg) return std::unexpected(cfg.error());
  return cli::WriteText(
      stdout, agent::SetConfirmation(key, *cfg, growth::DefaultBudget(store)));
}

}  // namespace

Status runConfig(Args args) {
  if (args.empty()) return std::unexpected(ConfigUsage());
  auto store = agent::Dir();
  if (!store) return std::unexpected(store.error());
  if (args[0] == "get") return Get(*store, args.subspan(1));
  // The size counts the word set itself: set battery-min 20 has three arguments and passes, while
  // set battery-min has two and falls through to the usage error.
  if (args[0] == "set" && args.size() == 3)
    return Set(*store, args[1], args[2]);
  return std::unexpected(ConfigUsage());
}

}  // namespace brevane::cmd
