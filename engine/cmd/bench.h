// `brevane bench [flags] [TARGET...]`: times the engine's scanner against
// the disk-usage tools installed here on the same trees, one child at a
// time in shuffled order, and writes one result file per target with the
// environment, every run, a summary per tool and a verdict. The first
// target is, unless --fixtures=false, a freshly built XFS image whose
// file count the reference walker confirmed (root only).
#pragma once

#include "cmd/command.h"
#include "errors/error.h"

namespace brevane::cmd {

Status runBench(Args args);

}  // namespace brevane::cmd
