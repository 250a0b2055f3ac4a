#include "cmd/cpu_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#ifdef BREVANE_HAVE_PROFILER
#include <gperftools/profiler.h>
#endif

namespace brevane::cmd {

CpuProfile CpuProfile::FromEnvironment() {
  const char* path = std::getenv("BREVANE_CPUPROFILE");
  if (path == nullptr || *path == '\0') return CpuProfile(false);
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return CpuProfile(false);
  ::close(fd);
#ifdef BREVANE_HAVE_PROFILER
  return CpuProfile(ProfilerStart(path) != 0);
#else
  return CpuProfile(false);
#endif
}

CpuProfile::~CpuProfile() {
  if (!running_) return;
#ifdef BREVANE_HAVE_PROFILER
  // The profiler reports its sample counts on standard error when it stops;
  // standard error belongs to the command (progress lines, its one error
  // line), so that report goes to /dev/null. The run is over by now.
  std::fflush(stderr);
  int saved = ::dup(STDERR_FILENO);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  ProfilerStop();
  if (saved >= 0 && null >= 0) ::dup2(saved, STDERR_FILENO);
  if (null >= 0) ::close(null);
  if (saved >= 0) ::close(saved);
#endif
}

}  // namespace brevane::cmd
