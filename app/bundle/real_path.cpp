/*
 * Resolves paths with realpath and compares the results.
 */
#include "app/bundle/real_path.h"

#include <cstdlib>
#include <memory>

namespace brevane::model {

std::string RealPath(const std::string& path) {
  if (path.empty()) return path;
  // Given a null buffer, realpath allocates its result with malloc, so free must release it.
  std::unique_ptr<char, decltype(&std::free)> real(
      ::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

bool SamePlace(const std::string& a, const std::string& b) {
  return a == b || RealPath(a) == RealPath(b);
}

}  // namespace brevane::model
