/*
 * Reads a file within a byte limit and parses its text, stopping at the first step that fails.
 */
#include "app/records/json_file.h"

#include "files/temp_file.h"

namespace brevane::kit {

Result<Json> ReadJSONFile(const std::string& path, std::uint64_t max_bytes) {
  Result<std::string> text = files::ReadFile(path, max_bytes);
  if (!text) return std::unexpected(text.error());
  Result<Json> value = cli::ParseJSON(*text);
  // The parser sees only text, so the path is added here.
  if (!value) return Fail(value.error().Wrap(path));
  return value;
}

}  // namespace brevane::kit
