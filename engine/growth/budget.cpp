#include <sys/statvfs.h>

#include <algorithm>

#include "agent/config.h"
#include "agent/paths.h"
#include "files/temp_file.h"
#include "growth/store.h"

namespace brevane::growth {

namespace {

constexpr std::uint64_t kMaxBudget = 1'000'000'000;

}  // namespace

std::uint64_t DefaultBudgetFor(std::uint64_t capacity) {
  return std::min(capacity / 100, kMaxBudget);
}

std::uint64_t DefaultBudget(const std::string& store) {
  // The store may not exist yet: its nearest existing ancestor lies on the
  // volume it will be made on.
  std::string path = store;
  for (;;) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) == 0) {
      return DefaultBudgetFor(std::uint64_t{st.f_blocks} * st.f_frsize);
    }
    std::string parent = files::DirName(path);
    if (parent == path) return kMaxBudget;
    path = std::move(parent);
  }
}

std::uint64_t Budget(const std::string& store) {
  auto home = agent::HomeDir();
  const agent::LoadedConfig loaded =
      agent::LoadConfig(store, home ? *home : std::string());
  // LoadConfig reads a setting below its minimum as 0, the default.
  if (loaded.config.HistoryBudget != 0) return loaded.config.HistoryBudget;
  return DefaultBudget(store);
}

}  // namespace brevane::growth
