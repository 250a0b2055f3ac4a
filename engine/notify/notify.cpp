#include "notify/notify.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "cli/utf8.h"

namespace brevane::notify {
namespace {

using Clock = std::chrono::steady_clock;

struct BusUnref {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> NoReply() {
  return {nullptr, sd_bus_message_unref};
}

Error BusError(std::string_view what, int r) {
  return Error::FromErrno(-r, "notification: " + std::string(what));
}

// D-Bus strings must be UTF-8: invalid bytes become U+FFFD.
std::string ValidText(std::string_view s) {
  if (cli::ValidUTF8(s)) return std::string(s);
  std::string out;
  while (!s.empty()) {
    const cli::Rune r = cli::DecodeRune(s);
    if (r.valid) {
      out.append(s.substr(0, r.width));
    } else {
      cli::AppendRune(out, U'\uFFFD');
    }
    s.remove_prefix(r.width);
  }
  return out;
}

std::uint64_t MicrosLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 1;
}

Result<Bus> Connect(const std::string& address) {
  sd_bus* raw = nullptr;
  if (address.empty()) {
    if (int r = sd_bus_open_user(&raw); r < 0) {
      return std::unexpected(BusError("session bus", r));
    }
    return Bus(raw);
  }
  if (int r = sd_bus_new(&raw); r < 0) {
    return std::unexpected(BusError("session bus", r));
  }
  Bus bus(raw);
  int r = sd_bus_set_address(raw, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(raw, 1);
  if (r >= 0) r = sd_bus_start(raw);
  if (r < 0) return std::unexpected(BusError("session bus " + address, r));
  return bus;
}

}  // namespace

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Status SendOn(const std::string& address, const std::string& title,
              const std::string& body, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  auto bus = Connect(address);
  if (!bus) return std::unexpected(bus.error());
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(
      bus->get(), &raw, "org.freedesktop.Notifications",
      "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify");
  if (r < 0) return std::unexpected(BusError("Notify", r));
  std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> call(
      raw, sd_bus_message_unref);
  const std::string summary = ValidText(title);
  const std::string text = EscapeMarkup(ValidText(body));
  // app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout (-1: the server's default).
  r = sd_bus_message_append(call.get(), "susss", kAppName, 0u, "",
                            summary.c_str(), text.c_str());
  if (r >= 0) r = sd_bus_message_append(call.get(), "as", 0);
  if (r >= 0) r = sd_bus_message_open_container(call.get(), 'a', "{sv}");
  if (r >= 0) r = sd_bus_message_close_container(call.get());
  if (r >= 0) r = sd_bus_message_append(call.get(), "i", -1);
  if (r < 0) return std::unexpected(BusError("Notify", r));
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call(bus->get(), call.get(), MicrosLeft(deadline), &error, &reply);
  auto held = NoReply();
  held.reset(reply);
  if (r < 0) {
    std::string why = error.message != nullptr ? error.message
                      : error.name != nullptr  ? error.name
                                               : std::strerror(-r);
    sd_bus_error_free(&error);
    return Fail("notification: " + why);
  }
  sd_bus_error_free(&error);
  return {};
}

Status Send(const std::string& title, const std::string& body) {
  return SendOn("", title, body);
}

}  // namespace brevane::notify
