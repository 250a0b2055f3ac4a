// The folder tables that apply on this platform. The cloud folders apply
// everywhere (listing one could download files); the consent tables
// (kTCC, kVault, kMedia) only where the system guards folders with consent,
// which Linux does not (agent/consent.h): there they are empty.
#pragma once

#include <span>
#include <string_view>

namespace brevane::protect {

struct GuardedTables {
  std::span<const std::string_view> TCC;
  std::span<const std::string_view> Vault;
  std::span<const std::string_view> Media;
};

GuardedTables Guarded();

}  // namespace brevane::protect
