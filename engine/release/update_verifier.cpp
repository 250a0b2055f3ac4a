/*
 * Checks an update in two steps against one feed entry: verify proves the entry by its signature,
 * and verifyFile compares a file with the entry's length and digest. verifyFile takes those two
 * figures as given, so its answer counts only for an entry that verify has accepted. The keys
 * function prepares the list that verify expects.
 */
#include "release/update_verifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "files/fd.h"
#include "sha256/stream.h"

namespace brevane::kit::UpdateVerifier {
namespace {

constexpr std::size_t kChunk = 1 << 20;

}  // namespace

// An empty result is no error here; verify refuses it.
std::vector<codesig::PublicKey> keys(const std::vector<std::string>& texts) {
  std::vector<codesig::PublicKey> out;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    if (auto key = codesig::DecodePublicKey(text)) out.push_back(*key);
  }
  return out;
}

UpdateResult<void> verify(const AppcastEntry& entry,
                          const std::vector<codesig::PublicKey>& keys) {
  // Comes first so that a build without keys reports that cause, whatever the signature looks
  // like.
  if (keys.empty()) {
    return Refuse(UpdateError::verification("this build has no update key"));
  }
  const auto sig = codesig::DecodeBase64(entry.signature);
  if (!sig || sig->size() != 64) {
    return Refuse(UpdateError::verification("malformed signature"));
  }
  const std::string message = entry.message();
  // One matching key is enough, so a release may be signed with either key while one replaces the
  // other.
  for (const auto& key : keys) {
    if (codesig::VerifySignature(key, message, *sig)) return {};
  }
  return Refuse(UpdateError::verification(
      "the signature does not match the release key"));
}

UpdateResult<void> verifyFile(const AppcastEntry& entry,
                              const std::string& path) {
  files::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return Refuse(UpdateError::verification("download missing"));
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto buf = std::make_unique<char[]>(kChunk);
  sha256::Stream digest;
  std::int64_t total = 0;
  for (;;) {
    // A chunk is a full MiB unless the file ends; a short read is not the
    // end, so read on until the chunk is full or nothing comes.
    std::size_t got = 0;
    while (got < kChunk) {
      const ssize_t n = ::read(fd.get(), buf.get() + got, kChunk - got);
      if (n < 0 && errno == EINTR) continue;
      // A read error ends the chunk just as the end of the file does; the length and digest checks
      // below then decide.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == 0) break;
    // With length 1048576 and a file one byte longer, the first chunk passes and the second brings
    // the total to 1048577, which is refused before it is hashed.
    if (total + static_cast<std::int64_t>(got) > entry.length) {
      return Refuse(UpdateError::verification("download is longer than " +
                                              std::to_string(entry.length) +
                                              " bytes"));
    }
    digest.Update(buf.get(), got);
    total += static_cast<std::int64_t>(got);
    // A partly filled chunk was the last one. A file of exactly 1 MiB instead ends through the
    // empty chunk of a second round.
    if (got < kChunk) break;
  }
  if (total != entry.length) {
    return Refuse(UpdateError::verification(
        "download is " + std::to_string(total) + " bytes, expected " +
        std::to_string(entry.length)));
  }
  if (sha256::Hex(digest.Final()) != entry.sha256) {
    return Refuse(UpdateError::verification("SHA-256 does not match"));
  }
  return {};
}

}  // namespace brevane::kit::UpdateVerifier
