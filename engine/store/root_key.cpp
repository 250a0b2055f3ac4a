#include "store/root_key.h"

#include <openssl/sha.h>

namespace brevane::store {

std::string RootKey(std::string_view canonical_root) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  ::SHA256(reinterpret_cast<const unsigned char*>(canonical_root.data()),
           canonical_root.size(), digest);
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
