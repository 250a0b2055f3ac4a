#include "scan/exclusion_lookup.h"

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <utility>

#include "scan/bounded.h"

namespace brevane::scan {
namespace {

devIno folderIdentity(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return devIno{};
  return devIno{static_cast<std::uint64_t>(st.st_dev),
                static_cast<std::uint64_t>(st.st_ino)};
}

// What the batch's task fills in. It may outlive the caller (a hung
// lookup), so it is shared, and sized before the task starts: the caller
// reads the first `answered` entries while the task may still write later
// ones.
struct batchState {
  std::vector<std::string> paths;
  std::vector<devIno> found;
  std::atomic<std::size_t> answered{0};
  std::function<void(const std::string&)> before;
};

std::string exclusionWhat(const std::string& path) {
  return "excluded folder " + path;
}

}  // namespace

std::vector<Result<devIno>> LookUpExclusions(
    const std::vector<std::string>& paths, std::chrono::nanoseconds deadline,
    std::function<void(const std::string&)> before) {
  std::vector<Result<devIno>> out;
  if (paths.empty()) return out;
  auto state = std::make_shared<batchState>();
  state->paths = paths;
  state->found.resize(paths.size());
  state->before = std::move(before);
  const std::string what =
      paths.size() == 1 ? exclusionWhat(paths[0]) : "excluded folders";
  Status batch = Bounded(deadline, what, [state]() -> Status {
    for (std::size_t i = 0; i < state->paths.size(); ++i) {
      if (state->before) state->before(state->paths[i]);
      state->found[i] = folderIdentity(state->paths[i]);
      state->answered.store(i + 1, std::memory_order_release);
    }
    return {};
  });
  const std::size_t answered = state->answered.load(std::memory_order_acquire);
  out.reserve(paths.size());
  for (std::size_t i = 0; i < answered; ++i) out.emplace_back(state->found[i]);
  if (answered == paths.size()) return out;
  if (!batch && !batch.error().Is(ErrNoAnswer())) {
    // No thread for the task: every folder fails as a lookup of its own
    // would have.
    for (std::size_t i = answered; i < paths.size(); ++i) {
      out.emplace_back(std::unexpected(batch.error()));
    }
    return out;
  }
  out.emplace_back(
      std::unexpected(NoAnswer(exclusionWhat(paths[answered]), deadline)));
  for (std::size_t i = answered + 1; i < paths.size(); ++i) {
    out.push_back(BoundedValue<devIno>(
        deadline, exclusionWhat(paths[i]),
        [path = paths[i], hook = state->before]() -> Result<devIno> {
          if (hook) hook(path);
          return folderIdentity(path);
        }));
  }
  return out;
}

}  // namespace brevane::scan
