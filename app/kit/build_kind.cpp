/*
 * Tells release builds from development ones: a boolean in the info dictionary marks a release,
 * and other builds count as dev unless an environment variable is "1". The overloads without
 * arguments gather these inputs for the others.
 */
#include "kit/build_kind.h"

#include <cstdlib>
#include <string_view>

#include "kit/info_dictionary.h"

namespace brevane::kit::BuildKind {
namespace {

constexpr char kDevReal[] = "BREVANE_DEV_REAL";

}  // namespace

bool isRelease(const std::optional<Json>& info) {
  if (!info || !info->is_object()) return false;
  const auto it = info->find("BrevaneRelease");
  return it != info->end() && it->is_boolean() && it->get<bool>();
}

bool isDev(const Environment& env, bool release) {
  // The environment cannot turn a release into a dev build.
  if (release) return false;
  const auto it = env.find(kDevReal);
  return it == env.end() || it->second != "1";
}

bool isRelease() { return isRelease(InfoDictionary::running()); }

bool isDev() {
  Environment env;
  if (const char* v = std::getenv(kDevReal)) env[kDevReal] = v;
  return isDev(env, isRelease());
}

}  // namespace brevane::kit::BuildKind
