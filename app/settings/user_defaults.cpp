/*
 * Keeps typed values in memory as JSON text and, when there is a file name, in a shared JSON file
 * as well. The setters turn a value into a type and its JSON text and go through `write`, which
 * saves to the file first, then updates the map, then tells observers. The getters read the map
 * alone, through `raw`, so another process's change is seen after `reload`. `save` merges under a
 * lock into what the file holds at that moment and not into the map.
 */
#include "app/settings/user_defaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/records/json_file.h"
#include "cli/names.h"
#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"

namespace brevane::kit {
namespace {

using Json = nlohmann::json;
// The file is a handful of keys; anything this large is not ours.
constexpr std::uint64_t kMaxFile = 4 << 20;

// A value as kept in values_ (written by this class, so well within the
// reader's bounds); discarded when it is not JSON.
Json ValueOf(const std::string& json) {
  // A discarded value fails the type checks in the getters, so unreadable text reads as absent.
  Result<Json> value = cli::ParseJSON(json);
  return value ? std::move(*value) : Json(Json::value_t::discarded);
}

// The file's document: an error when it is there but damaged (too large,
// too deep, not JSON), so that nothing is written over it.
Result<Json> ReadDocument(const std::string& file) {
  Result<Json> doc = ReadJSONFile(file, kMaxFile);
  // A file not there yet counts as an empty object, so the first write can create it; other errors
  // are passed on and stop `save`.
  if (!doc && doc.error().sys_errno() == ENOENT) return Json::object();
  return doc;
}

// Returns plain pairs because Typed is private to the class. Given {"a": {"type": "bool", "value":
// true}, "b": 3} it yields just a, as ("bool", "true"). Values are dumped without added
// whitespace, so reformatting the file does not make them look changed.
std::map<std::string, std::pair<std::string, std::string>, std::less<>> Read(
    const std::string& file) {
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> out;
  const Result<Json> read = ReadDocument(file);
  if (!read) return out;
  const Json& doc = *read;
  if (!doc.is_object()) return out;
  for (const auto& [key, entry] : doc.items()) {
    if (!entry.is_object()) continue;
    const auto type = entry.find("type");
    const auto value = entry.find("value");
    if (type == entry.end() || !type->is_string() || value == entry.end())
      continue;
    out[key] = {type->get<std::string>(),
                value->dump(-1, ' ', false, Json::error_handler_t::replace)};
  }
  return out;
}

}  // namespace

std::string UserDefaults::defaultFile(const Env& env) {
  std::string base;
  // A relative XDG_CONFIG_HOME is passed over, since it would make the file depend on the current
  // folder.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/')) {
    base = *xdg;
  } else {
    base = env("HOME").value_or("") + "/.config";
  }
  return base + "/brevane/defaults.json";
}

UserDefaults::UserDefaults(std::string file) : file_(std::move(file)) {
  // An empty name marks a store in memory; `write` and `reload` test for the same thing.
  if (file_.empty()) return;
  for (auto& [key, typed] : Read(file_))
    values_[key] = {std::move(typed.first), std::move(typed.second)};
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
  return std::make_shared<UserDefaults>(std::string());
}

std::optional<std::string> UserDefaults::raw(std::string_view key,
                                             std::string_view type) const {
  const auto it = values_.find(key);
  // The type must match by name: a value stored as "int" is absent when asked for as "double",
  // though both are numbers.
  if (it == values_.end() || it->second.type != type) return std::nullopt;
  return it->second.json;
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  const auto json = raw(key, "bool");
  if (!json) return std::nullopt;
  const Json v = ValueOf(*json);
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

std::optional<std::string> UserDefaults::text(std::string_view key) const {
  const auto json = raw(key, "string");
  if (!json) return std::nullopt;
  const Json v = ValueOf(*json);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  const auto json = raw(key, "int");
  if (!json) return std::nullopt;
  const Json v = ValueOf(*json);
  if (!v.is_number_integer()) return std::nullopt;
  return v.get<std::int64_t>();
}

std::optional<double> UserDefaults::real(std::string_view key) const {
  const auto json = raw(key, "double");
  if (!json) return std::nullopt;
  const Json v = ValueOf(*json);
  // Looser than `integer`: a "double" written in the file as 3 and not 3.0 is still accepted.
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<double> UserDefaults::date(std::string_view key) const {
  const auto json = raw(key, "date");
  if (!json) return std::nullopt;
  const Json v = ValueOf(*json);
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<std::string> UserDefaults::data(std::string_view key) const {
  const auto json = raw(key, "data");
  if (!json) return std::nullopt;
  const Json v = ValueOf(*json);
  if (!v.is_string()) return std::nullopt;
  return cli::FromBase64(v.get<std::string>());
}

std::optional<Json> UserDefaults::array(std::string_view key) const {
  const auto json = raw(key, "array");
  if (!json) return std::nullopt;
  Json v = ValueOf(*json);
  if (!v.is_array()) return std::nullopt;
  return v;
}

Status UserDefaults::setReal(std::string_view key, double value) {
  // JSON has no infinity or NaN; the library would write null, which would later read as absent.
  if (!std::isfinite(value))
    return Fail("defaults: a value that is not finite");
  return write(key, Typed{"double", Json(value).dump()});
}

Status UserDefaults::setDate(std::string_view key, double secondsSince1970) {
  if (!std::isfinite(secondsSince1970))
    return Fail("defaults: a date that is not finite");
  return write(key, Typed{"date", Json(secondsSince1970).dump()});
}

Status UserDefaults::setData(std::string_view key, std::string_view bytes) {
  // Base64, because a JSON string cannot carry arbitrary bytes.
  return write(key, Typed{"data", Json(cli::Base64(bytes)).dump()});
}

Status UserDefaults::setArray(std::string_view key, const Json& value) {
  if (!value.is_array()) return Fail("defaults: not an array");
  return write(key, Typed{"array", value.dump(-1, ' ', false,
                                              Json::error_handler_t::replace)});
}

Status UserDefaults::setBoolean(std::string_view key, bool value) {
  // These literals are already the JSON text that `boolean` parses.
  return write(key, Typed{"bool", value ? "true" : "false"});
}

Status UserDefaults::setText(std::string_view key, std::string_view value) {
  // Without the replace handler, dump throws on bytes that are not UTF-8; with it they become
  // U+FFFD.
  return write(key, Typed{"string", Json(std::string(value))
                                        .dump(-1, ' ', false,
                                              Json::error_handler_t::replace)});
}

Status UserDefaults::setInteger(std::string_view key, std::int64_t value) {
  return write(key, Typed{"int", std::to_string(value)});
}

Status UserDefaults::remove(std::string_view key) {
  return write(key, std::nullopt);
}

Status UserDefaults::save(std::string_view key,
                          const std::optional<Typed>& value) {
  const std::string dir = files::DirName(file_);
  // Only a folder made here is narrowed to its owner: the defaults may
  // live in a folder that is not ours to change (a shared /tmp made 0700
  // locks every other user out of it).
  std::error_code ec;
  // create_directories returns true only when it made the folder, so an existing one keeps its
  // mode.
  if (std::filesystem::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
  // The lock has a file of its own because an atomic write puts a new file under the defaults'
  // name, and a lock held on the old one would not stop the next writer.
  Result<int> lock =
      files::OpenOwnFile(dir + "/defaults.lock", O_RDWR | O_CREAT, 0600);
  if (!lock) return std::unexpected(lock.error().Wrap("defaults"));
  files::Fd held(*lock);
  // flock waits for the other holder, and a signal can end that wait early; then it is simply
  // tried again.
  while (::flock(held.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return FailErrno(errno, "defaults: lock");
  }
  // A file that is there but not an object of ours is left alone: writing
  // over it would lose whatever it holds.
  if (Result<Json> old = ReadDocument(file_); !old) {
    return Fail("defaults: " + old.error().message() + "; fix or remove it");
  } else if (!old->is_object()) {
    return Fail("defaults: " + file_ +
                " is not a JSON object; fix or remove it");
  }
  Json doc = Json::object();
  // Starts from the file and not from values_: if another process added b since we read a, setting
  // c writes a, b and c.
  for (const auto& [k, typed] : Read(file_)) {
    doc[k] = {{"type", typed.first}, {"value", ValueOf(typed.second)}};
  }
  const Json before = doc;
  if (value) {
    doc[std::string(key)] = {{"type", value->type},
                             {"value", ValueOf(value->json)}};
  } else {
    doc.erase(std::string(key));
  }
  // The file already says so (a key removed that is not there, a value
  // set again): no write, which would cost a sync on the caller's thread.
  if (doc != before) {
    Status written = files::WriteAtomic(
        file_, doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    if (!written) return std::unexpected(written.error().Wrap("defaults"));
  }
  return {};
}

Status UserDefaults::write(std::string_view key, std::optional<Typed> value) {
  // The file comes first: when saving fails, the map stays as it was and no observer is called.
  if (!file_.empty()) {
    if (Status saved = save(key, value); !saved) return saved;
  }
  // Must be worked out before the map is touched. It compares with what this object knew, so
  // setting the same value twice notifies once.
  const bool changed = [&] {
    const auto it = values_.find(key);
    if (!value) return it != values_.end();
    return it == values_.end() || !(it->second == *value);
  }();
  if (value) {
    values_[std::string(key)] = *value;
  } else if (auto it = values_.find(key); it != values_.end()) {
    values_.erase(it);
  }
  // Comes after the update, so an observer that reads the key gets the new value.
  if (changed) notify(std::string(key));
  return {};
}

void UserDefaults::reload() {
  if (file_.empty()) return;
  std::map<std::string, Typed, std::less<>> now;
  for (auto& [key, typed] : Read(file_))
    now[key] = {std::move(typed.first), std::move(typed.second)};
  std::vector<std::string> changed;
  // Two passes find the differences. With a=1, b=2 in memory and b=3, c=4 in the file, this one
  // reports b and c, and the next reports a as gone.
  for (const auto& [key, typed] : now) {
    const auto it = values_.find(key);
    if (it == values_.end() || !(it->second == typed)) changed.push_back(key);
  }
  for (const auto& [key, typed] : values_)
    if (!now.contains(key)) changed.push_back(key);
  // The whole map is replaced before the first call, so observers do not see a mix of old and new
  // values.
  values_ = std::move(now);
  for (const std::string& key : changed) notify(key);
}

int UserDefaults::observe(Observer observer) {
  // Ids count up and are not reused, so a stale one cannot remove a later observer.
  observers_[nextObserver_] = std::move(observer);
  return nextObserver_++;
}

void UserDefaults::unobserve(int id) { observers_.erase(id); }

void UserDefaults::notify(const std::string& key) {
  // A copy: an observer may add or remove observers.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) observer(key);
}

}  // namespace brevane::kit
