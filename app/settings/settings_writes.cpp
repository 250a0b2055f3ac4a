/*
 * Decides from the build kind and the environment which settings a run may change; the answers all
 * rest on `test`, and `allowed` alone makes an exception to it.
 */
#include "app/settings/settings_writes.h"

namespace brevane::kit::SettingsWrites {

bool test(const EnvLookup& env, bool release) {
  return (!release && env("BREVANE_DEV_REAL") != "1") ||
         env("BREVANE_TEST_SCOPE").has_value() ||
         env("BREVANE_NO_INSTALL").has_value();
}

bool allowed(const EnvLookup& env, bool release) {
  if (!test(env, release)) return true;
  // Unset, empty or relative, the path leaves the answer at no.
  const auto home = env("BREVANE_HOME");
  return home && home->starts_with('/');
}

bool sharedDefaults(const EnvLookup& env, bool release) {
  return !test(env, release);
}

bool loginItem(const EnvLookup& env, bool release) {
  return sharedDefaults(env, release);
}

}  // namespace brevane::kit::SettingsWrites
