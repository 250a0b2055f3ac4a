// Whether this run of the app may change real, shared settings: the
// engine's settings file, the automatic-update switch, the login item and
// the shared user defaults. Test and development runs keep the settings
// views but read-only; a run that points the engine at a scratch store of
// its own (an absolute BREVANE_HOME) may change that store.
#pragma once

#include "app/bundle/env_lookup.h"

namespace brevane::kit::SettingsWrites {

// A development build without BREVANE_DEV_REAL exactly "1", or
// BREVANE_TEST_SCOPE or BREVANE_NO_INSTALL present (even empty).
bool test(const EnvLookup& env, bool release);
// The engine's settings and the automatic-update switch: outside a test
// run, or with an absolute BREVANE_HOME.
bool allowed(const EnvLookup& env, bool release);
// The shared user defaults: outside a test run only.
bool sharedDefaults(const EnvLookup& env, bool release);
// Registering the login item: as sharedDefaults.
bool loginItem(const EnvLookup& env, bool release);

}  // namespace brevane::kit::SettingsWrites
