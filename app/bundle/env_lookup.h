// How code reads the environment: a function from a variable's name to its
// value, none when unset. The process passes processEnv
// (app/bundle/update_log.h); tests pass a lookup of their own, so no test
// touches the real environment.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace brevane::kit {

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

}  // namespace brevane::kit
