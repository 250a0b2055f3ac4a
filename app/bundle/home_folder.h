// The user's home folder: $HOME when set and not empty, else the password
// database's entry of this user; empty when neither knows.
#pragma once

#include <string>

#include "app/bundle/env_lookup.h"

namespace brevane::model {

std::string HomeFolder(const kit::EnvLookup& env);

}  // namespace brevane::model
