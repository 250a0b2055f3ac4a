/*
 * Loads config.json as a generic JSON object and turns such an object back into text. Size is
 * checked before and after the read, nesting during the parse, and the type last. Callers get an
 * empty object for a missing file, so they can set keys without a special case.
 */
#include "agent/config_object.h"

#include <sys/stat.h>

#include <cerrno>

#include "agent/config.h"
#include "cli/json.h"
#include "cli/json_parse.h"
#include "files/temp_file.h"

namespace brevane::agent {

using nlohmann::json;

Result<json> ReadConfigObject(const std::string& store_dir) {
  const std::string path = ConfigPath(store_dir);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return json::object();
    return FailErrno(errno, "stat " + path);
  }
  if (S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > kMaxConfigObjectBytes) {
    return Fail("config.json: file too large (" + std::to_string(st.st_size) +
                " bytes)");
  }
  auto text = files::ReadFile(path);
  if (!text) {
    // Removed between the stat and the read: the same as missing.
    if (text.error().sys_errno() == ENOENT) return json::object();
    return std::unexpected(text.error());
  }
  // The file may have grown since the stat, or not be a regular file.
  if (text->size() > kMaxConfigObjectBytes) {
    return Fail("config.json: file too large (" + std::to_string(text->size()) +
                " bytes)");
  }
  auto parsed = cli::ParseJSON(*text, kMaxConfigDepth);
  if (!parsed) return Fail(parsed.error().Wrap("config.json"));
  json doc = std::move(*parsed);
  if (doc.is_null()) return json::object();
  if (!doc.is_object()) return Fail("config.json: not a JSON object");
  return doc;
}

std::string EncodeConfigObject(const json& object, bool indent) {
  std::string text = cli::DumpJSON(object, indent);
  if (indent) text += '\n';
  return text;
}

}  // namespace brevane::agent
