// The flags of the scan command and the forwarding of a parsed set to the
// per-root runs of a scan of several roots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/flags.h"

namespace brevane::cmd {

struct scanFlags {
  int workers = 0;
  int buf = 0;
  bool readdir = false;
  bool json = false;
  int top = 0;
  int depth = 0;
  std::string indexOut;
  bool noSave = false;
  bool progress = false;
  std::int64_t memLimit = 0;
  std::string scheduled;
  std::string throttle;
  bool incremental = false;
  bool jsonl = false;
  std::vector<std::string> exclude;
  bool includeProtected = false;
  std::vector<std::string> allowProtected;

  // Defines every flag of the command on fs with its default.
  void define(cli::FlagSet& fs);
  // Every flag set on the command line, in ascending order of name, as
  // "--name=value"; a repeatable flag gives one argument per value in the
  // order given, a boolean "true" or "false".
  std::vector<std::string> flagArgs(const cli::FlagSet& fs) const;
};

}  // namespace brevane::cmd
