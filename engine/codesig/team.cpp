/*
 * Hashes a public key into a short team name, and writes the key as a requirement text that can be
 * parsed back.
 */
#include "codesig/team.h"

#include "sha256/sha256.h"

namespace brevane::codesig {

std::string TeamOf(const PublicKey& key) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  const auto digest = sha256::Sum(
      std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  // 10 characters of 5 bits: the first 50 bits of the digest.
  std::string team;
  // Used bits stay in the upper part, masked off by 31; ten characters consume seven bytes, so 56
  // bits fit.
  std::uint64_t bits = 0;
  int have = 0;
  std::size_t next = 0;
  while (team.size() < 10) {
    if (have < 5) {
      bits = bits << 8 | digest[next++];
      have += 8;
    }
    team.push_back(kAlphabet[(bits >> (have - 5)) & 31]);
    have -= 5;
  }
  return team;
}

std::string RequirementOf(const PublicKey& key) {
  return "key " + EncodeBase64(key);
}

std::optional<PublicKey> KeyOfRequirement(std::string_view requirement) {
  // Without the prefix there is no decoding attempt.
  if (!requirement.starts_with("key ")) return std::nullopt;
  return DecodePublicKey(requirement.substr(4));
}

}  // namespace brevane::codesig
