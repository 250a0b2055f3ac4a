/*
 * Sends a desktop notification as one D-Bus method call through sd-bus functions looked up at run
 * time. SendOn checks that the library loaded, connects, builds the Notify message argument by
 * argument and waits for the reply within what remains of the limit. Every sd-bus call goes
 * through the table returned by Lib, whose pointers may be null when its error is set, so that
 * check has to come before Connect. Connections and messages are held by unique_ptr types whose
 * deleters use the same table.
 */
#include "notify/notify.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "cli/utf8.h"

namespace brevane::notify {
namespace {

using Clock = std::chrono::steady_clock;

// libsystemd is loaded when a notification is sent, not at every start of
// the engine: linking it would load it and its six libraries into every
// command, which costs each run of the read commands and of the tick.

// The sd-bus functions used, each given to X once.
#define BREVANE_SD_FUNCTIONS(X)     \
  X(sd_bus_open_user)               \
  X(sd_bus_new)                     \
  X(sd_bus_set_address)             \
  X(sd_bus_set_bus_client)          \
  X(sd_bus_start)                   \
  X(sd_bus_flush_close_unref)       \
  X(sd_bus_message_new_method_call) \
  X(sd_bus_message_unref)           \
  X(sd_bus_message_append)          \
  X(sd_bus_message_open_container)  \
  X(sd_bus_message_close_container) \
  X(sd_bus_call)                    \
  X(sd_bus_error_free)

// One function pointer for each name in the list, typed by decltype from the systemd header.
// decltype does not evaluate its operand, so naming a function here creates no link dependency on
// the library. A non-empty error means the table must not be used.
struct SdBus {
#define BREVANE_SD(name) decltype(&::name) name = nullptr;
  BREVANE_SD_FUNCTIONS(BREVANE_SD)
#undef BREVANE_SD
  std::string error;
};

// The static local is filled on the first call, once even when threads race, and a failed load is
// remembered for the life of the process. The handle is not closed, because the stored pointers
// lead into the library.
const SdBus& Lib() {
  static const SdBus lib = [] {
    SdBus l;
    void* h = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      const char* e = ::dlerror();
      l.error = e != nullptr ? e : "libsystemd.so.0: cannot load";
      return l;
    }
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
          ::dlsym(h, name));
      // One missing symbol is enough to reject the whole table, so callers need not test single
      // pointers.
      ok = ok && fn != nullptr;
    };
#define BREVANE_SD(name) get(l.name, #name);
    BREVANE_SD_FUNCTIONS(BREVANE_SD)
#undef BREVANE_SD
    if (!ok) l.error = "libsystemd.so.0: missing sd-bus functions";
    return l;
  }();
  return lib;
}

struct BusUnref {
  void operator()(sd_bus* b) const { Lib().sd_bus_flush_close_unref(b); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

struct MessageUnref {
  void operator()(sd_bus_message* m) const { Lib().sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// sd-bus reports failure as a negative errno, so r is negated: -2 becomes errno 2, ENOENT.
Error BusError(std::string_view what, int r) {
  return Error::FromErrno(-r, "notification: " + std::string(what));
}

// D-Bus strings must be UTF-8: invalid bytes become U+FFFD.
std::string ValidText(std::string_view s) {
  if (cli::ValidUTF8(s)) return std::string(s);
  std::string out;
  while (!s.empty()) {
    // Each step removes r.width bytes, valid or not, and the loop ends only if that width is at
    // least 1 for a non-empty view. A lone \xff between valid letters becomes one U+FFFD and the
    // letters around it are kept.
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

// Never returns 0, because sd_bus_call takes a timeout of 0 as its own default, not as expired. A
// deadline already passed gives 1 microsecond.
std::uint64_t MicrosLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 1;
}

Result<Bus> Connect(const std::string& address) {
  const SdBus& sd = Lib();
  sd_bus* raw = nullptr;
  if (address.empty()) {
    if (int r = sd.sd_bus_open_user(&raw); r < 0) {
      return std::unexpected(BusError("session bus", r));
    }
    return Bus(raw);
  }
  if (int r = sd.sd_bus_new(&raw); r < 0) {
    return std::unexpected(BusError("session bus", r));
  }
  // Ownership is taken before the remaining steps, so a failure in any of them still closes the
  // connection.
  Bus bus(raw);
  int r = sd.sd_bus_set_address(raw, address.c_str());
  // Marks the peer as a message bus, which makes sd-bus send the Hello call that a bus expects
  // first.
  if (r >= 0) r = sd.sd_bus_set_bus_client(raw, 1);
  if (r >= 0) r = sd.sd_bus_start(raw);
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
  // Taken before loading and connecting, so the time they use shortens the wait for the reply.
  const Clock::time_point deadline = Clock::now() + limit;
  const SdBus& sd = Lib();
  if (!sd.error.empty()) return Fail("notification: " + sd.error);
  auto bus = Connect(address);
  if (!bus) return std::unexpected(bus.error());
  sd_bus_message* raw = nullptr;
  int r = sd.sd_bus_message_new_method_call(
      bus->get(), &raw, "org.freedesktop.Notifications",
      "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify");
  if (r < 0) return std::unexpected(BusError("Notify", r));
  Message call(raw);
  const std::string summary = ValidText(title);
  // Invalid bytes are replaced before escaping. The title is not escaped, since markup is
  // interpreted in the body alone.
  const std::string text = EscapeMarkup(ValidText(body));
  // app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout (-1: the server's default).
  r = sd.sd_bus_message_append(call.get(), "susss", kAppName, 0u, "",
                               summary.c_str(), text.c_str());
  // The 0 is the element count of the string array: no actions. The container opened and closed
  // next is an empty hints dictionary, still required by the method's signature.
  if (r >= 0) r = sd.sd_bus_message_append(call.get(), "as", 0);
  if (r >= 0) r = sd.sd_bus_message_open_container(call.get(), 'a', "{sv}");
  if (r >= 0) r = sd.sd_bus_message_close_container(call.get());
  if (r >= 0) r = sd.sd_bus_message_append(call.get(), "i", -1);
  if (r < 0) return std::unexpected(BusError("Notify", r));
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd.sd_bus_call(bus->get(), call.get(), MicrosLeft(deadline), &error,
                     &reply);
  Message held(reply);
  if (r < 0) {
    // The text is copied into a string before sd_bus_error_free releases it. The server's message
    // is preferred, then the error name, then the errno text.
    std::string why = error.message != nullptr ? error.message
                      : error.name != nullptr  ? error.name
                                               : std::strerror(-r);
    sd.sd_bus_error_free(&error);
    return Fail("notification: " + why);
  }
  sd.sd_bus_error_free(&error);
  return {};
}

Status Send(const std::string& title, const std::string& body) {
  return SendOn("", title, body);
}

}  // namespace brevane::notify
