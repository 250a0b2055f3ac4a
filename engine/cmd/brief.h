// `brevane brief`: the three questions in one call (brief/brief.h), as one
// brevane.brief/1 document or a text whose first line is the headline.
#pragma once

#include "cmd/command.h"
#include "errors/error.h"

namespace brevane::cmd {

Status runBrief(Args args);

}  // namespace brevane::cmd
