/*
 * Lets flags and positional arguments be mixed on a command line by parsing again after each
 * positional argument the flag set stops at.
 */
#include <vector>

#include "cli/flags.h"

namespace brevane::cli {

Status parseInterspersed(FlagSet& flags, std::span<const std::string> args) {
  std::vector<std::string> positional;
  std::vector<std::string> remaining(args.begin(), args.end());
  for (;;) {
    if (Status st = flags.Parse(remaining); !st) return st;
    std::span<const std::string> rest = flags.Args();
    if (rest.empty()) break;
    const std::size_t consumed = remaining.size() - rest.size();
    if (consumed > 0 && remaining[consumed - 1] == "--") {
      // After a "--" the rest is taken as positional without another parse.
      positional.insert(positional.end(), rest.begin(), rest.end());
      break;
    }
    positional.push_back(rest.front());
    remaining.assign(rest.begin() + 1, rest.end());
  }
  // One last parse makes the positional arguments the set's Args().
  std::vector<std::string> final_args{"--"};
  // The leading "--" keeps a positional like -x from being read as a flag.
  final_args.insert(final_args.end(), positional.begin(), positional.end());
  return flags.Parse(final_args);
}

}  // namespace brevane::cli
