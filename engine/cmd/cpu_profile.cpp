#include "cmd/cpu_profile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace brevane::cmd {
namespace {

// The profiler is loaded only for a run that asks for a profile: linked in,
// it and the unwinder it needs would be loaded and relocated at the start
// of every command.
struct profilerCalls {
  int (*start)(const char*) = nullptr;
  void (*stop)() = nullptr;
};

profilerCalls loadProfiler() {
#ifdef BREVANE_HAVE_PROFILER
  void* lib = ::dlopen("libprofiler.so.0", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return {};
  profilerCalls calls;
  calls.start =
      reinterpret_cast<int (*)(const char*)>(::dlsym(lib, "ProfilerStart"));
  calls.stop = reinterpret_cast<void (*)()>(::dlsym(lib, "ProfilerStop"));
  if (calls.start == nullptr || calls.stop == nullptr) return {};
  return calls;  // the library stays loaded for the rest of the run
#else
  return {};
#endif
}

profilerCalls profiler;

}  // namespace

CpuProfile CpuProfile::FromEnvironment() {
  const char* path = std::getenv("BREVANE_CPUPROFILE");
  if (path == nullptr || *path == '\0') return CpuProfile(false);
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return CpuProfile(false);
  ::close(fd);
  profiler = loadProfiler();
  if (profiler.start == nullptr) return CpuProfile(false);
  return CpuProfile(profiler.start(path) != 0);
}

CpuProfile::~CpuProfile() {
  if (!running_ || profiler.stop == nullptr) return;
  // The profiler reports its sample counts on standard error when it stops;
  // standard error belongs to the command (progress lines, its one error
  // line), so that report goes to /dev/null. The run is over by now.
  std::fflush(stderr);
  int saved = ::dup(STDERR_FILENO);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  profiler.stop();
  if (saved >= 0 && null >= 0) ::dup2(saved, STDERR_FILENO);
  if (null >= 0) ::close(null);
  if (saved >= 0) ::close(saved);
}

}  // namespace brevane::cmd
