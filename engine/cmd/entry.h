// The engine's entry point: picks the command by the first argument, runs
// it, prints its error and turns the outcome into the exit status.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "cmd/command.h"

namespace brevane::cmd {

inline constexpr std::string_view kUsage =
    "usage: brevane "
    "brief|status|top|du|explain|growth|scan|ls|index|query|serve|ledger|"
    "bench|agent|forecast|config|install-cli [flags]; brevane help agents";

// Runs the command named by args[0] (the program name already removed) and
// returns the exit status: 0 on success, 2 for no or an unknown command
// (after the usage line on err), the error's exit status or 1 on failure
// (after "brevane: <error>" on err). `out` and `err` carry what the entry
// point itself prints; handlers write to the process's own streams.
int runEngine(std::span<const std::string> args, std::span<const Command> table,
              std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace brevane::cmd
