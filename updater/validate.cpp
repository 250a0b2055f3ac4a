#include "updater/validate.h"

#include "cli/quote.h"
#include "codesig/team.h"
#include "updater/place.h"

namespace brevane::updater {
namespace {

// The requirement names the team when it is "key <base64>" of a key whose
// team is this one.
bool NamesTeam(const std::string& requirement, const std::string& team) {
  const auto key = codesig::KeyOfRequirement(requirement);
  return key && codesig::TeamOf(*key) == team;
}

}  // namespace

bool IsTeam(std::string_view text) {
  if (text.size() != 10) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

Status VerifyTeam(const std::string& staged, const Probes& probes) {
  auto team = probes.ownTeam();
  if (!team) {
    return Fail(team.error().Wrap("can't read this updater's own signature"));
  }
  if (team->empty()) return {};
  if (!IsTeam(*team)) {
    return Fail("this updater's signature names an unexpected team " +
                cli::Quote(*team));
  }
  auto app = probes.runningApp();
  if (!app) return Fail(app.error().Wrap("can't find the running app"));
  auto requirement = probes.appRequirement(*app);
  if (!requirement) {
    return Fail(
        requirement.error().Wrap("can't read the running app's requirement"));
  }
  if (!NamesTeam(*requirement, *team)) {
    return Fail("the running app's requirement doesn't name team " + *team +
                ": " + *requirement);
  }
  if (auto s = probes.verifyCopy(staged, *requirement); !s) {
    return Fail("the new copy doesn't satisfy this build's requirement (team " +
                *team + "): " + s.error().message());
  }
  return {};
}

Status Validate(const std::string& dest, const std::string& staged,
                const Probes& probes) {
  if (auto s = ValidatePlace(dest, staged); !s) return s;
  return VerifyTeam(staged, probes);
}

}  // namespace brevane::updater
