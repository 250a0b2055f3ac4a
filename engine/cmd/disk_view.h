// `du /` and `top /`: the whole-drive disk view from a terminal, as an
// indented table of sizes and names or as the brevane.disk/1 document.
#pragma once

#include <cstdint>

#include "errors/error.h"

namespace brevane::cmd {

// Answers the disk op on a server of its own over the default store and
// prints it; rings levels of rows below the drive.
Status runDiskView(std::int64_t rings, bool as_json);

}  // namespace brevane::cmd
