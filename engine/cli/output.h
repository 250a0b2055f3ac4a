// Writing a command's output. Output that cannot be written is an error of
// the command (a full disk, a closed pipe), never a silent success.
#pragma once

#include <cstdio>
#include <string_view>

#include "errors/error.h"

namespace brevane::cli {

// Writes the text and flushes; fails with "write output: <reason>".
Status WriteText(std::FILE* out, std::string_view text);

}  // namespace brevane::cli
