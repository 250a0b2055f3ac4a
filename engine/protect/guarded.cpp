/*
 * Hands out the consent tables, or empty spans where ConsentGuarded() is false.
 */
#include "protect/guarded.h"

#include "agent/consent.h"
#include "protect/tables.h"

namespace brevane::protect {

GuardedTables Guarded() {
  if (!agent::ConsentGuarded()) return {};
  return {kTCC, kVault, kMedia};
}

}  // namespace brevane::protect
