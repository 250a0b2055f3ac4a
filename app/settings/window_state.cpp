/*
 * Turns the window state into bytes and back, and chooses the defaults key they live under. save
 * encodes and stores, restore fetches and decodes; both build the key from the scope they are
 * given, so a state is found again only under the scope it was saved with.
 */
#include "app/settings/window_state.h"

#include <nlohmann/json.hpp>

#include "cli/json_parse.h"

namespace brevane::kit {

std::string WindowState::key(const std::optional<std::string>& scope) {
  if (!scope) return "app.brevane.window-state";
  return "app.brevane." + *scope + ".window-state";
}

std::optional<std::string> WindowState::scope(const EnvLookup& env,
                                              bool release) {
  if (std::optional<std::string> test = env("BREVANE_TEST_SCOPE");
      test && !test->empty()) {
    // Every character outside [A-Za-z0-9._-] becomes one "_": a UTF-8
    // sequence counts as one character, and so does CR LF.
    std::string safe;
    for (std::size_t i = 0; i < test->size();) {
      const unsigned char c = (*test)[i];
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
        safe += static_cast<char>(c);
        ++i;
        continue;
      }
      safe += '_';
      if (c == '\r' && i + 1 < test->size() && (*test)[i + 1] == '\n') {
        i += 2;
      } else if (c >= 0xC0) {
        // A lead byte takes its continuation bytes (10xxxxxx) with it, so "é", the bytes C3 A9,
        // gives one "_". A continuation byte without a lead byte falls to the last branch and
        // gives its own.
        ++i;
        while (i < test->size() &&
               (static_cast<unsigned char>((*test)[i]) & 0xC0) == 0x80) {
          ++i;
        }
      } else {
        ++i;
      }
    }
    // A scope made only of dots gets a leading underscore: ".." becomes "_..".
    if (safe.find_first_not_of('.') == std::string::npos) safe = "_" + safe;
    return safe;
  }
  if (release) return std::nullopt;
  if (env("BREVANE_DEV_REAL") == std::optional<std::string>("1")) {
    return std::nullopt;
  }
  return "dev";
}

std::string WindowState::encode() const {
  // The ordered type keeps the order of insertion, where plain json would sort the names.
  nlohmann::ordered_json doc = {{"root", root}, {"mode", mode}};
  if (focusPath) doc["focusPath"] = *focusPath;
  // An indent of -1 writes everything on one line. With the replace handler, bytes that are not
  // valid UTF-8 become U+FFFD; the default handler would throw on such a folder name.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<WindowState> WindowState::decode(std::string_view bytes) {
  const Result<nlohmann::json> read = cli::ParseJSON(bytes);
  if (!read || !read->is_object()) return std::nullopt;
  const nlohmann::json& doc = *read;
  const auto root = doc.find("root");
  const auto mode = doc.find("mode");
  if (root == doc.end() || !root->is_string() || mode == doc.end() ||
      !mode->is_string()) {
    return std::nullopt;
  }
  WindowState state{root->get<std::string>(), mode->get<std::string>(),
                    std::nullopt};
  // A null focusPath counts as absent, but one of another type makes the whole state undecodable.
  if (const auto focus = doc.find("focusPath");
      focus != doc.end() && !focus->is_null()) {
    if (!focus->is_string()) return std::nullopt;
    state.focusPath = focus->get<std::string>();
  }
  return state;
}

std::optional<WindowState> WindowState::restore(
    const UserDefaults& defaults, const std::optional<std::string>& scope) {
  const std::optional<std::string> bytes = defaults.data(key(scope));
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

Status WindowState::save(UserDefaults& defaults,
                         const std::optional<std::string>& scope) const {
  return defaults.setData(key(scope), encode());
}

}  // namespace brevane::kit
