// Ed25519 signatures and the strict base64 their keys and signatures are
// written in, from libsodium. Only the standard alphabet with padding is
// read, and no line breaks or blanks inside: a key or signature text has
// exactly one spelling.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::codesig {

using PublicKey = std::array<std::uint8_t, 32>;
using Seed = std::array<std::uint8_t, 32>;
using SignatureBytes = std::array<std::uint8_t, 64>;

// The bytes of a standard base64 text; none for any other text.
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);
std::string EncodeBase64(const PublicKey& key);

// A public key from its base64 text; none unless it decodes to 32 bytes.
std::optional<PublicKey> DecodePublicKey(std::string_view text);

// True when sig is key's signature over message.
bool VerifySignature(const PublicKey& key, std::string_view message,
                     std::string_view sig);

struct KeyPair {
  PublicKey Public{};
  std::array<std::uint8_t, 64> Secret{};
};

// The key pair of a 32-byte seed (the private key's raw form).
KeyPair KeyPairFromSeed(const Seed& seed);
// A fresh random key pair.
KeyPair NewKeyPair();
// The detached signature over message.
SignatureBytes Sign(const KeyPair& pair, std::string_view message);

}  // namespace brevane::codesig
