// Whether this platform guards some folders with the user's consent. On
// macOS a process that opens a protected folder without Full Disk Access
// makes the system ask the user for permission, so scans keep out of those
// folders unless told otherwise. Linux asks no one: a folder either opens
// under its permissions or fails, silently, so no folder needs consent and
// Full Disk Access is always granted and known. The macOS rules stay in the
// engine behind this switch, so that their tests run on the guarded tables.
#pragma once

#include "errors/error.h"

namespace brevane::agent {

// False on Linux.
bool ConsentGuarded();

// The test switch BREVANE_FAKE_CONSENT, read once as the engine starts:
// "guarded" turns the consent rules on for the whole process (and the scan
// children it starts inherit the variable); unset or empty leaves this
// platform's rules. Any other value fails with exit status 2.
Status ConsentFromEnvironment();

// Tests of the consent rules turn them on; returns the previous setting.
bool SetConsentGuarded(bool guarded);

// Turns the consent rules on for a scope.
class GuardedConsentForTest {
 public:
  GuardedConsentForTest() : previous_(SetConsentGuarded(true)) {}
  ~GuardedConsentForTest() { SetConsentGuarded(previous_); }
  GuardedConsentForTest(const GuardedConsentForTest&) = delete;
  GuardedConsentForTest& operator=(const GuardedConsentForTest&) = delete;

 private:
  bool previous_;
};

}  // namespace brevane::agent
