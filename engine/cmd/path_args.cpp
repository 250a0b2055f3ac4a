#include "cmd/path_args.h"

#include "cli/json.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/shell_quote.h"
#include "covering/lookup.h"
#include "store/canonical.h"

namespace brevane::cmd {

Result<std::string> parsePathArgs(cli::FlagSet& flags,
                                  std::span<const std::string> args,
                                  std::string_view command) {
  if (Status st = flags.Parse(args); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  std::string path;
  std::span<const std::string> rest = flags.Args();
  if (!rest.empty()) {
    path = rest.front();
    if (Status st = flags.Parse(rest.subspan(1)); !st) {
      return std::unexpected(Error::Exit(2, st.error()));
    }
  }
  if (path.empty() || !flags.Args().empty()) {
    return std::unexpected(Error::Exit(
        2, Error(std::string(command) + ": exactly one PATH required")));
  }
  auto canonical = store::Canonical(path);
  if (!canonical) return std::unexpected(Error::Exit(2, canonical.error()));
  return *canonical;
}

Error noIndexDoc(nlohmann::json& doc, bool json, Error err) {
  if (err.exit_code() != 3) return err;
  const std::string path =
      doc["path"].is_string() ? doc["path"].get<std::string>() : "";
  const std::string hint =
      "run: brevane scan " + cli::ShellQuote(covering::scanTarget(path));
  doc["index"] = nullptr;
  doc["hint"] = hint;
  doc["error"] = err.message();
  Status printed =
      json ? cli::printJSON(doc)
           : cli::WriteText(stdout, cli::displayName(path) + ": no index (" +
                                        hint + ")\n");
  if (!printed) return printed.error();
  return err;
}

}  // namespace brevane::cmd
