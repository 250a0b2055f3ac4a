// Desktop notifications: the freedesktop notification service
// (org.freedesktop.Notifications on the user's session bus), called over
// D-Bus directly. No program is started and no shell sees the texts; the
// body is escaped for the markup subset servers may interpret.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::notify {

inline constexpr std::chrono::seconds kSendLimit{15};
inline constexpr char kAppName[] = "Brevane";

// Posts one notification on the bus at address ("" for the user's session
// bus: DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus). Connecting and
// the call together wait at most limit. Errors read
// "notification: <reason>".
Status SendOn(const std::string& address, const std::string& title,
              const std::string& body,
              std::chrono::milliseconds limit = kSendLimit);

// SendOn with the user's session bus.
Status Send(const std::string& title, const std::string& body);

// The body with &, < and > written as entities: servers that support body
// markup would otherwise read a file name such as "<tmp>" as a tag.
std::string EscapeMarkup(std::string_view text);

// The sender the agent uses; tests replace it.
using Sender =
    std::function<Status(const std::string& title, const std::string& body)>;

}  // namespace brevane::notify
