// The `index` command: lists, locates and verifies saved indexes.
//
//   brevane index list [--json]   every saved generation, newest first
//   brevane index path ROOT       the newest readable index of the root
//   brevane index verify ROOT     full check of that index and its .bvs
#pragma once

#include <string>

#include "cmd/command.h"
#include "errors/error.h"

namespace brevane::cmd {

Status runIndex(Args args);

// `index list`: one line per saved index, or with json one JSON array on a
// single line (no schema key).
Status indexList(const std::string& index_dir, bool json);

}  // namespace brevane::cmd
