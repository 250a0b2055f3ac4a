// The app's main window as it stands.
#include "host_views.h"
#include "ui/main_window.h"

namespace brevane::views {
namespace {

const bool windowRegistered = RegisterHostView(
    "window",
    [](const HostOptions&) { return std::make_unique<ui::MainWindow>(); });

}  // namespace
}  // namespace brevane::views
