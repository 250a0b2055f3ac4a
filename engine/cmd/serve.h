// `brevane serve --stdio`: the app's back end, JSON lines on standard input
// and output (serve/loop.h).
#pragma once

#include "cmd/command.h"

namespace brevane::cmd {

Status runServe(Args args);

}  // namespace brevane::cmd
