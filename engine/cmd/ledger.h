#pragma once

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane ledger [--json]`: the Data volume's facts and its containers.
Status runLedger(Args args);

}  // namespace brevane::cmd
