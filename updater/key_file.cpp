/*
 * Converts between PEM files and the program's own Ed25519 key pairs, with OpenSSL doing the
 * encoding. Reading takes the raw seed out of the file and derives the pair from it; writing wraps
 * the seed of a fresh pair. Owning pointers release keys and files on every return.
 */
#include "updater/key_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdio.h>
#include <unistd.h>

#include <memory>

namespace brevane::updater {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

}  // namespace

Result<codesig::KeyPair> ReadKeyFile(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "re"),
                                          std::fclose);
  if (!f) return FailErrno(errno, "open " + path);
  Pkey key(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    return Fail(path + ": not an Ed25519 private key in PEM form");
  }
  codesig::Seed seed{};
  std::size_t len = seed.size();
  // len goes in as the buffer size and comes back as the bytes written, so both it and the result
  // are checked.
  if (EVP_PKEY_get_raw_private_key(key.get(), seed.data(), &len) != 1 ||
      len != seed.size()) {
    return Fail(path + ": unreadable Ed25519 key");
  }
  return codesig::KeyPairFromSeed(seed);
}

Result<codesig::KeyPair> NewKeyFile(const std::string& path) {
  const codesig::KeyPair pair = codesig::NewKeyPair();
  // libsodium's secret key is the 32-byte seed followed by the public key.
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                        pair.Secret.data(), 32));
  if (!key) return Fail("cannot make an Ed25519 key");
  // An existing file makes this fail instead of being overwritten.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return FailErrno(errno, "create " + path);
  std::unique_ptr<FILE, int (*)(FILE*)> f(::fdopen(fd, "w"), std::fclose);
  if (!f) {
    ::close(fd);
    return FailErrno(errno, "create " + path);
  }
  // The stream is flushed before fsync, which can only store bytes that have already left the
  // stdio buffer.
  if (PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr,
                           nullptr) != 1 ||
      std::fflush(f.get()) != 0 || ::fsync(fd) != 0) {
    return Fail("write " + path + ": failed");
  }
  return pair;
}

}  // namespace brevane::updater
