/*
 * Ties an update to the key that signed the running app. The requirement is read from the running
 * bundle's signature and passes through gate(), which keeps it only if it names a key; check()
 * then verifies a staged bundle against that key and turns the failure into a refusal the user can
 * read.
 */
#include "app/update/update_signature.h"

#include "codesig/bundle_verify.h"
#include "codesig/running_bundle.h"
#include "codesig/team.h"
#include "proc/spawn.h"

namespace brevane::kit::UpdateSignature {

UpdateResult<std::optional<Requirement>> requirementOf(const std::string& exe) {
  auto sig = codesig::RunningBundleSignature(exe);
  if (!sig) {
    return Refuse(
        UpdateError::verification("couldn't read this app's own signature"));
  }
  // An app without a signature is not an error: it has no requirement, unlike one whose signature
  // cannot be read.
  if (!*sig) return std::optional<Requirement>();
  return gate((*sig)->requirement);
}

UpdateResult<std::optional<Requirement>> ownRequirement() {
  auto exe = proc::SelfExe();
  if (!exe) {
    return Refuse(
        UpdateError::verification("couldn't read this app's own signature"));
  }
  return requirementOf(*exe);
}

UpdateResult<void> check(const std::string& app,
                         const std::optional<Requirement>& requirement) {
  if (!requirement) return {};
  const auto want = codesig::KeyOfRequirement(*requirement);
  if (!want) {
    return Refuse(UpdateError::verification(
        "the update isn't signed by this app's developer"));
  }
  // The key is compared before anything else is read, and the copy is
  // judged as the updater will judge it before installing it.
  auto sig =
      codesig::VerifyBundle(app, {.signer = *want, .single_links = true});
  if (!sig) {
    // The order sorts the causes: a different signer first, then a signature that is absent or
    // unreadable, including system errors. Whatever is left was read but did not hold, and carries
    // the verifier's message.
    const Error& e = sig.error();
    if (e.Is(codesig::ErrOtherSigner())) {
      return Refuse(UpdateError::verification(
          "the update isn't signed by this app's developer"));
    }
    if (e.Is(codesig::ErrBundleNotSigned()) ||
        e.Is(codesig::ErrManifestUnreadable()) || e.sys_errno() != 0) {
      return Refuse(
          UpdateError::verification("the update's signature can't be read"));
    }
    return Refuse(UpdateError::verification(
        "the update's signature isn't valid (" + e.message() + ")"));
  }
  return {};
}

std::optional<std::string> text(const Requirement& requirement) {
  if (requirement.empty()) return std::nullopt;
  return requirement;
}

std::optional<Requirement> gate(const std::optional<Requirement>& requirement) {
  if (!requirement || !codesig::KeyOfRequirement(*requirement)) {
    return std::nullopt;
  }
  return requirement;
}

}  // namespace brevane::kit::UpdateSignature
