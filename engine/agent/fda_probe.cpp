#include "agent/fda_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "agent/consent.h"
#include "agent/paths.h"

namespace brevane::agent {
namespace {

// Shared by every caller in the process. Never destroyed: a probe task that
// outlives its caller may still touch it while the process exits.
struct ProbeState {
  std::mutex mu;
  bool in_flight = false;
  FdaProbe parts;
};

ProbeState& State() {
  static ProbeState* state = new ProbeState;
  return *state;
}

// Holds the one answer of one probe task, so the task never blocks on a
// caller that has stopped waiting.
struct AnswerSlot {
  std::mutex mu;
  std::condition_variable ready;
  std::optional<FdaAnswer> answer;
};

}  // namespace

std::vector<std::string> FdaCandidates(const std::string& home) {
  return {
      "/Library/Application Support/com.apple.TCC/TCC.db",
      JoinPath(home, "Library/Application Support/com.apple.TCC/TCC.db"),
      JoinPath(home, "Library/Safari"),
      JoinPath(home, "Library/Mail"),
      JoinPath(home, "Library/Messages"),
  };
}

FdaAnswer ProbePaths(const std::vector<std::string>& paths) {
  bool refused = false;
  for (const std::string& path : paths) {
    // O_NONBLOCK: a FIFO or device at a probe path must not hang the probe.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
      return {.granted = true, .known = true};
    }
    if (errno == EPERM || errno == EACCES) refused = true;
  }
  return {.granted = false, .known = refused};
}

FdaProbe SetFdaProbe(FdaProbe probe) {
  ProbeState& state = State();
  std::lock_guard lock(state.mu);
  std::swap(state.parts, probe);
  return probe;
}

FdaAnswer ProbeFullDiskAccess(const std::string& home) {
  // Nothing to probe where no folder needs consent: every process has the
  // access Full Disk Access stands for.
  if (!ConsentGuarded()) return {.granted = true, .known = true};
  ProbeState& state = State();
  FdaProbe parts;
  {
    std::lock_guard lock(state.mu);
    if (state.in_flight) return {};
    state.in_flight = true;
    parts = state.parts;
  }
  auto slot = std::make_shared<AnswerSlot>();
  auto task = [slot, parts, home, &state] {
    FdaAnswer answer = parts.probe(parts.paths(home));
    {
      std::lock_guard lock(state.mu);
      state.in_flight = false;
    }
    std::lock_guard lock(slot->mu);
    slot->answer = answer;
    slot->ready.notify_one();
  };
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(state.mu);
    state.in_flight = false;
    return {};
  }
  std::unique_lock lock(slot->mu);
  if (!slot->ready.wait_for(lock, parts.limit,
                            [&] { return slot->answer.has_value(); })) {
    return {};
  }
  return *slot->answer;
}

}  // namespace brevane::agent
