// A scratch folder for the agent's tests, removed with everything in it.
#pragma once

#include "files/temp_dir_for_test.h"

namespace brevane::agent::testing {

using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;

}  // namespace brevane::agent::testing
