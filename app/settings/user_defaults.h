// The app's user defaults: small typed values (bool, int, double, text,
// date, data, array) under text keys, kept in one
// JSON file, `defaults.json` in $XDG_CONFIG_HOME/brevane (else
// ~/.config/brevane). Each value is stored with its type
// ({"type": "bool", "value": true}), so a number never comes back as text
// or a boolean as a number; a value of another type reads as absent.
//
// Writes take an flock on `defaults.lock` beside the file, merge the one
// key into what is on disk now (another process may have written since we
// read), and replace the file atomically with mode 0600. Observers hear of
// every key this object writes or finds changed on reload, on the thread
// that wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/records/decode.h"
#include "errors/error.h"

namespace brevane::kit {

class UserDefaults {
 public:
  using Observer = std::function<void(const std::string& key)>;
  using Env = std::function<std::optional<std::string>(const char*)>;

  // The file of this user: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
  static std::string defaultFile(const Env& env);

  explicit UserDefaults(std::string file);
  // A store of this run only: it starts empty, reads and writes nothing on
  // disk, and keeps what is set until it goes (an off-screen render's
  // answers, which must never reach the user's defaults).
  static std::shared_ptr<UserDefaults> inMemory();

  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::string> text(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> real(std::string_view key) const;
  // A date, kept as seconds since 1970.
  std::optional<double> date(std::string_view key) const;
  // Bytes, kept as Base64.
  std::optional<std::string> data(std::string_view key) const;
  // A JSON array.
  std::optional<Json> array(std::string_view key) const;

  Status setBoolean(std::string_view key, bool value);
  Status setText(std::string_view key, std::string_view value);
  Status setInteger(std::string_view key, std::int64_t value);
  // A value that is not finite is refused.
  Status setReal(std::string_view key, double value);
  Status setDate(std::string_view key, double secondsSince1970);
  Status setData(std::string_view key, std::string_view bytes);
  // Anything but an array is refused.
  Status setArray(std::string_view key, const Json& value);
  Status remove(std::string_view key);

  // Reads the file again and tells observers of each key that changed.
  void reload();

  // Returns an id for unobserve.
  int observe(Observer observer);
  void unobserve(int id);

  const std::string& file() const { return file_; }

 private:
  // A value with its type: "bool", "int", "double", "string", "date",
  // "data" or "array".
  struct Typed {
    std::string type;
    std::string json;  // the value as JSON text
    friend bool operator==(const Typed&, const Typed&) = default;
  };
  Status write(std::string_view key, std::optional<Typed> value);
  // Writes the change into the file, under the folder's lock.
  Status save(std::string_view key, const std::optional<Typed>& value);
  std::optional<std::string> raw(std::string_view key,
                                 std::string_view type) const;
  void notify(const std::string& key);

  std::string file_;  // empty: in memory only
  std::map<std::string, Typed, std::less<>> values_;
  std::map<int, Observer> observers_;
  int nextObserver_ = 1;
};

}  // namespace brevane::kit
