// The app's main window as it stands.
#include "app/ui/main/main_window.h"
#include "host_views.h"

namespace brevane::views {
namespace {

const bool windowRegistered = RegisterHostView(
    "window",
    [](const HostOptions&) { return std::make_unique<ui::MainWindow>(); });

}  // namespace
}  // namespace brevane::views
