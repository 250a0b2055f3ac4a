// `Brevane --verify-update APP [--entry JSON] [--requirement 'key <b64>']`:
// the staged-copy checks run offline on a local bundle (its signature,
// the signing key required, its identity), every line on standard output.
// Writes nothing to disk and asks no feed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace brevane::kit {

// 0 accepted, 1 refused, 2 bad arguments. args[0] is the program.
int VerifyUpdateCommand(const std::vector<std::string>& args, std::FILE* out);

}  // namespace brevane::kit
