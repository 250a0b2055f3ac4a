/*
 * Parses in two rounds because the first one stops at PATH: for "/a --json" it leaves both words,
 * /a is taken as the path, and the second round reads --json.
 */
#include "cmd/path_args.h"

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
    // Copied out first, as the next Parse changes what Args returns.
    path = rest.front();
    if (Status st = flags.Parse(rest.subspan(1)); !st) {
      return std::unexpected(Error::Exit(2, st.error()));
    }
  }
  // An empty PATH counts as missing. Anything left after the second round, such as /b in "/a /b",
  // is one path too many.
  if (path.empty() || !flags.Args().empty()) {
    return std::unexpected(Error::Exit(
        2, Error(std::string(command) + ": exactly one PATH required")));
  }
  auto canonical = store::Canonical(path);
  if (!canonical) return std::unexpected(Error::Exit(2, canonical.error()));
  return *canonical;
}

}  // namespace brevane::cmd
