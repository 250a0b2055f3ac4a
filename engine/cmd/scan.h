// `brevane scan [flags] PATH [PATH...]`: measures a folder tree and saves
// the result as a new index generation in the store (or at --index-out, or
// nowhere with --no-save), then prints it as text or as one JSON document.
#pragma once

#include "cmd/command.h"
#include "errors/error.h"

namespace brevane::cmd {

Status runScan(Args args);

}  // namespace brevane::cmd
