/*
 * Wraps libsodium's Ed25519 and base64 calls in fixed-size arrays and strings. The functions that
 * call the library run the one-time initialisation first, so callers need no setup step. Malformed
 * text or a signature of the wrong length gives an empty result or false.
 */
#include "codesig/ed25519.h"

#include <sodium.h>

#include <cstdlib>

namespace brevane::codesig {
namespace {

// libsodium must be initialised once before use; it is idempotent and
// thread-safe, but cheap enough to ask each time only through this guard.
void Init() {
  // The language runs a local static's initialiser once, even with several threads arriving
  // together. Failure aborts, as the callers have no way to report it.
  static const bool ready = [] {
    if (sodium_init() < 0) std::abort();
    return true;
  }();
  (void)ready;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  Init();
  // Four characters carry at most three bytes, and the extra 3 covers a remainder: a 44-character
  // key gets 36 bytes of room for its 32.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium may stop early and still succeed, so the end is compared to
  // refuse trailing text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()),
                        out.size(), text.data(), text.size(), nullptr, &len,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string EncodeBase64(std::string_view bytes) {
  Init();
  // The macro counts the terminating zero: 32 bytes need 45, trimmed to 44 below.
  std::string out(
      sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
      '\0');
  sodium_bin2base64(out.data(), out.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string EncodeBase64(const PublicKey& key) {
  return EncodeBase64(
      std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::optional<PublicKey> DecodePublicKey(std::string_view text) {
  auto bytes = DecodeBase64(text);
  // The length must be settled before the copy below, which writes into a fixed array.
  if (!bytes || bytes->size() != crypto_sign_PUBLICKEYBYTES) {
    return std::nullopt;
  }
  PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

bool VerifySignature(const PublicKey& key, std::string_view message,
                     std::string_view sig) {
  Init();
  // libsodium takes no signature length and reads 64 bytes, so a shorter text must stop here.
  if (sig.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(
             reinterpret_cast<const unsigned char*>(sig.data()),
             reinterpret_cast<const unsigned char*>(message.data()),
             message.size(), key.data()) == 0;
}

KeyPair KeyPairFromSeed(const Seed& seed) {
  Init();
  KeyPair pair;
  crypto_sign_seed_keypair(pair.Public.data(), pair.Secret.data(), seed.data());
  return pair;
}

KeyPair NewKeyPair() {
  Init();
  KeyPair pair;
  crypto_sign_keypair(pair.Public.data(), pair.Secret.data());
  return pair;
}

SignatureBytes Sign(const KeyPair& pair, std::string_view message) {
  Init();
  SignatureBytes sig{};
  crypto_sign_detached(sig.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), pair.Secret.data());
  return sig;
}

}  // namespace brevane::codesig
