// How code reads the environment: a function from a variable's name to its
// value, none when unset. The process passes processEnv
// (app/bundle/update_log.h); tests pass a lookup of their own, so no test
// touches the real environment.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace brevane::kit {

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// A lookup of the given variables only.
inline EnvLookup EnvOf(std::map<std::string, std::string> vars) {
  return
      [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
      };
}

}  // namespace brevane::kit
