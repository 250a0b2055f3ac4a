// The one-call digest functions are deprecated in OpenSSL 3 in favour of
// EVP, and stay available: see the header for why they are used.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "sha256/sha256.h"

#include <openssl/sha.h>

namespace brevane::sha256 {

Digest Sum(std::string_view data) {
  Digest out{};
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, data.data(), data.size());
  SHA256_Final(out.data(), &ctx);
  return out;
}

}  // namespace brevane::sha256
