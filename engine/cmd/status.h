// `brevane status`: the overview (status/status_report.h) in one
// brevane.status/1 document or a short text.
#pragma once

#include "cmd/command.h"
#include "errors/error.h"

namespace brevane::cmd {

Status runStatus(Args args);

}  // namespace brevane::cmd
