// What the one-folder report commands (du, explain) share: one PATH with
// flags before or after it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/flags.h"
#include "errors/error.h"

namespace brevane::cmd {

// Parses flags, one PATH, then flags again; returns PATH in canonical form.
// A flag error, no PATH or more than one ("<command>: exactly one PATH
// required"), or a path that cannot be made canonical: exit status 2.
Result<std::string> parsePathArgs(cli::FlagSet& flags,
                                  std::span<const std::string> args,
                                  std::string_view command);

}  // namespace brevane::cmd
