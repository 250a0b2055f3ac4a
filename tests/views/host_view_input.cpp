// The input probe: reports each pointer and key event it receives.
#include "host_views.h"
#include "input_probe.h"

namespace brevane::views {
namespace {

const bool inputRegistered = RegisterHostView(
    "input", [](const HostOptions&) { return std::make_unique<InputProbe>(); });

}  // namespace
}  // namespace brevane::views
