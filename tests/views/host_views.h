// The views the test-only host can show. Each view registers its maker
// by name from a file of its own (host_view_<name>.cpp), so that adding a
// view touches no shared list.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_options.h"

namespace brevane::views {

using HostViewMaker =
    std::function<std::unique_ptr<QWidget>(const HostOptions& options)>;

// Adds a view; returns true so that a file can register from a static
// initialiser: `const bool xRegistered = RegisterHostView("x", MakeX);` (a name
// of its own: unity batches join the files).
bool RegisterHostView(std::string name, HostViewMaker make);

// The named view, made over the options; none for an unknown name.
std::unique_ptr<QWidget> MakeHostView(const HostOptions& options);

// Every registered name, sorted, for the usage message.
std::vector<std::string> HostViewNames();

}  // namespace brevane::views
