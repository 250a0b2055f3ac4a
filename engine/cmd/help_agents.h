// The guide for automated callers that `brevane help agents` prints: which
// command answers which question, the JSON keys and the behaviours a script
// can rely on. Its text is docs/agents.md, embedded by the build; it
// describes this build, so update it with every command that is plugged in.
#pragma once

#include <string_view>

namespace brevane::cmd {

extern const std::string_view kAgentsGuide;

}  // namespace brevane::cmd
