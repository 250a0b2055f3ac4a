// Low-level digest calls for the reason given in sha256.h.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "sha256/stream.h"

#include <openssl/sha.h>

namespace brevane::sha256 {

struct Stream::State {
  SHA256_CTX ctx;
};

Stream::Stream() : state_(std::make_unique<State>()) {
  SHA256_Init(&state_->ctx);
}

// Defined here because unique_ptr can delete a State only where that type is complete.
Stream::~Stream() = default;

void Stream::Update(const void* data, std::size_t n) {
  SHA256_Update(&state_->ctx, data, n);
}

Digest Stream::Final() {
  Digest out{};
  SHA256_Final(out.data(), &state_->ctx);
  // Final uses up the context, so it is started afresh; the same Stream can then hash another
  // message, with nothing carried over from the last.
  SHA256_Init(&state_->ctx);
  return out;
}

std::string Hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

}  // namespace brevane::sha256
