/*
 * Hashes the root's bytes and spells the first 8 digest bytes high nibble first, so 0x8a gives
 * "8a".
 */
#include "store/root_key.h"

#include "sha256/sha256.h"

namespace brevane::store {

std::string RootKey(std::string_view canonical_root) {
  const sha256::Digest digest = sha256::Sum(canonical_root);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(16);
  for (int i = 0; i < 8; ++i) {
    key.push_back(kHex[digest[i] >> 4]);
    key.push_back(kHex[digest[i] & 0xF]);
  }
  return key;
}

}  // namespace brevane::store
