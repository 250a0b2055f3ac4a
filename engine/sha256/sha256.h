// SHA-256 of a short text (store keys, derived volume ids), from libcrypto.
//
// Through the digest functions of libcrypto itself, not EVP: the first EVP
// digest of a process loads the library's configuration and fetches a
// provider, some milliseconds that every command would pay for hashing a
// few dozen bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brevane::sha256 {

using Digest = std::array<std::uint8_t, 32>;

Digest Sum(std::string_view data);

}  // namespace brevane::sha256
