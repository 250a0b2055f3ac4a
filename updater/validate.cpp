/*
 * Decides whether a staged bundle may replace an installed one, taking its facts about signatures
 * and the running app from the probes. Checks run in order, place, signer, destination, then copy,
 * and the first failure ends them. An empty signer is a success that means a development helper,
 * and it switches the later steps to their unsigned form.
 */
#include "updater/validate.h"

#include "cli/quote.h"
#include "cli/text.h"
#include "codesig/bundle_identity.h"
#include "codesig/team.h"
#include "updater/place.h"

namespace brevane::updater {
namespace {

// The requirement names the team when it is "key <base64>" of a key whose
// team is this one.
bool NamesTeam(const std::string& requirement, const std::string& team) {
  const auto key = codesig::KeyOfRequirement(requirement);
  // A requirement that yields no key is false here, so it is reported the same way as a key of
  // another team.
  return key && codesig::TeamOf(*key) == team;
}

Status SameApp(const std::string& dest, const std::optional<Signer>& signer,
               const Probes& probes) {
  auto identity = codesig::ReadBundleIdentity(dest);
  if (!identity) return std::unexpected(identity.error());
  if (identity->bundle_id != kAppBundleId) {
    return Fail("its Info.plist names " +
                cli::Quote(cli::Shorten(identity->bundle_id)) + ", not " +
                kAppBundleId);
  }
  // With a signer the requirement strings must match exactly, and the identity comparison with the
  // running app further down is not reached.
  if (signer) {
    auto requirement = probes.appRequirement(dest);
    if (!requirement) return std::unexpected(requirement.error());
    if (*requirement != signer->requirement) {
      return Fail("it is not signed by team " + signer->team);
    }
    return {};
  }
  auto app = probes.runningApp();
  if (!app) return {};  // a helper outside a bundle: nothing to compare
  auto own = codesig::ReadBundleIdentity(*app);
  if (!own) return std::unexpected(own.error());
  if (*own != *identity) {
    return Fail("it is not the app that holds this updater (" +
                cli::Shorten(*app) + ")");
  }
  return {};
}

}  // namespace

bool IsTeam(std::string_view text) {
  // Length is tested first, so "ABCDEFGHI" fails here while "abcdefghij" passes and fails at its
  // first letter. The explicit ranges keep the result independent of the locale.
  if (text.size() != 10) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

Result<std::optional<Signer>> RequiredSigner(const Probes& probes) {
  auto team = probes.ownTeam();
  if (!team) {
    return Fail(team.error().Wrap("can't read this updater's own signature"));
  }
  // This has to come before IsTeam: an empty team would fail its length test and turn a
  // development helper into an error.
  if (team->empty()) return std::optional<Signer>();
  if (!IsTeam(*team)) {
    return Fail("this updater's signature names an unexpected team " +
                cli::Quote(cli::Shorten(*team)));
  }
  auto app = probes.runningApp();
  if (!app) return Fail(app.error().Wrap("can't find the running app"));
  auto requirement = probes.appRequirement(*app);
  if (!requirement) {
    return Fail(
        requirement.error().Wrap("can't read the running app's requirement"));
  }
  // Ties the two halves of Signer together: the requirement comes from the app, the team from the
  // helper, and a pair that disagrees is never returned.
  if (!NamesTeam(*requirement, *team)) {
    return Fail("the running app's requirement doesn't name team " + *team +
                ": " + cli::Shorten(*requirement));
  }
  return std::optional<Signer>(Signer{*team, *requirement});
}

Status VerifyDestination(const std::string& dest,
                         const std::optional<Signer>& signer,
                         const Probes& probes) {
  if (auto s = SameApp(dest, signer, probes); !s) {
    return Fail(cli::Shorten(dest) +
                " is not an installed Brevane app: " + s.error().message());
  }
  return {};
}

Status VerifyCopy(const std::string& staged, const Signer& signer,
                  const Probes& probes, const std::string& into) {
  if (auto s = probes.verifyCopy(staged, signer.requirement, into); !s) {
    return Fail("the new copy doesn't satisfy this build's requirement (team " +
                signer.team + "): " + s.error().message());
  }
  return {};
}

Result<std::optional<Signer>> ValidateTarget(const std::string& dest,
                                             const std::string& staged,
                                             const Probes& probes) {
  // Place comes first because it needs no probe, so a bad path is refused before any signature is
  // read.
  if (auto s = ValidatePlace(dest, staged); !s) {
    return std::unexpected(s.error());
  }
  auto signer = RequiredSigner(probes);
  if (!signer) return std::unexpected(signer.error());
  if (auto s = VerifyDestination(dest, *signer, probes); !s) {
    return std::unexpected(s.error());
  }
  return signer;
}

Status Validate(const std::string& dest, const std::string& staged,
                const Probes& probes) {
  auto signer = ValidateTarget(dest, staged, probes);
  if (!signer) return std::unexpected(signer.error());
  // Two layers are unwrapped: the Result was tested above, and this tests the optional inside it.
  // Without a signer the copy's signature is not checked.
  if (!*signer) return {};
  return VerifyCopy(staged, **signer, probes);
}

// Leaves out the place and destination checks, so a caller that needs those must use Validate or
// run ValidateTarget itself.
Status VerifyTeam(const std::string& staged, const Probes& probes) {
  auto signer = RequiredSigner(probes);
  if (!signer) return std::unexpected(signer.error());
  if (!*signer) return {};
  return VerifyCopy(staged, **signer, probes);
}

}  // namespace brevane::updater
