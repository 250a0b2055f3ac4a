/*
 * Answers none for the running code and for the team of any code; ownTeam returns at ownCode's
 * none, so BuildIdentity::current falls back to its inode form.
 */
#include "kit/code_identity.h"

namespace brevane::kit::BuildIdentity {

std::optional<StaticCode> ownCode() { return std::nullopt; }

std::optional<std::string> team(const StaticCode&) { return std::nullopt; }

std::optional<std::string> team(const std::filesystem::path& at) {
  return team(StaticCode{at});
}

std::optional<std::string> ownTeam() {
  const std::optional<StaticCode> code = ownCode();
  if (!code) return std::nullopt;
  return team(*code);
}

}  // namespace brevane::kit::BuildIdentity
