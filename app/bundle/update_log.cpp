/*
 * Derives the store folder from the environment, names the log inside it and opens that log for
 * appending.
 */
#include "app/bundle/update_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "files/own_file.h"
#include "files/temp_file.h"

namespace brevane::kit {

std::optional<std::string> processEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string storeFolder(const EnvLookup& env) {
  if (auto home = env("BREVANE_HOME"); home && home->starts_with('/'))
    return *home;
  if (auto data = env("XDG_DATA_HOME"); data && data->starts_with('/'))
    return *data + "/brevane";
  // With HOME unset as well, the result is /.local/share/brevane.
  return env("HOME").value_or("") + "/.local/share/brevane";
}

std::string updateLogPath(const EnvLookup& env) {
  return storeFolder(env) + "/updater.log";
}

Result<files::Fd> logHandle(const EnvLookup& env) {
  const std::string path = updateLogPath(env);
  const std::string dir = files::DirName(path);
  std::error_code ec;
  // create_directories is true only when it made the folder, so an existing one keeps its mode.
  // Its error is not looked at here: opening the file then fails and reports.
  if (std::filesystem::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
  Result<int> fd =
      files::OpenOwnFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (!fd) return std::unexpected(fd.error());
  return files::Fd(*fd);
}

}  // namespace brevane::kit
