/*
 * Decides release or development from a dictionary and an environment passed in; the overloads
 * without arguments supply this process's own.
 */
#include "app/bundle/build_kind.h"

#include "app/bundle/info_dictionary.h"
#include "app/bundle/update_log.h"

namespace brevane::kit::BuildKind {
namespace {

constexpr char kDevReal[] = "BREVANE_DEV_REAL";

}  // namespace

bool isRelease(const std::optional<Json>& info) {
  if (!info || !info->is_object()) return false;
  const auto it = info->find("BrevaneRelease");
  return it != info->end() && it->is_boolean() && it->get<bool>();
}

bool isDev(const EnvLookup& env, bool release) {
  if (release) return false;
  // An unset variable is an empty optional, which also differs from "1", so the default is a
  // development build.
  return env(kDevReal) != "1";
}

bool isRelease() { return isRelease(InfoDictionary::running()); }

bool isDev() { return isDev(processEnv, isRelease()); }

}  // namespace brevane::kit::BuildKind
