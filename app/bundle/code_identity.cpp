#include "app/bundle/code_identity.h"

#include "app/bundle/info_dictionary.h"
#include "codesig/running_bundle.h"

namespace brevane::kit::BuildIdentity {
namespace {

// The verified signer of a program of a bundle, or of a bundle folder.
// A bundle that fails to verify names no team: a changed copy must not
// pass for the signer's.
std::optional<codesig::BundleSignature> Signer(
    const std::filesystem::path& at) {
  if (codesig::BundleOf(at.string())) {
    auto sig = codesig::RunningBundleSignature(at.string());
    if (!sig) return std::nullopt;
    return std::move(*sig);
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(at / "Contents", ec)) return std::nullopt;
  auto sig = codesig::VerifyBundle(at.string());
  if (!sig) return std::nullopt;
  return std::move(*sig);
}

}  // namespace

std::optional<StaticCode> ownCode() {
  const std::optional<std::filesystem::path> exe =
      InfoDictionary::runningExecutable();
  if (!exe) return std::nullopt;
  return StaticCode{*exe};
}

std::optional<std::string> team(const StaticCode& of) {
  const std::optional<codesig::BundleSignature> sig = Signer(of.path);
  if (!sig) return std::nullopt;
  return sig->team;
}

std::optional<std::string> team(const std::filesystem::path& at) {
  return team(StaticCode{at});
}

std::optional<std::string> ownTeam() {
  const std::optional<StaticCode> code = ownCode();
  if (!code) return std::nullopt;
  return team(*code);
}

}  // namespace brevane::kit::BuildIdentity
