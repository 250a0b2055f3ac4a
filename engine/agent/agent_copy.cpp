/*
 * Installs the agent's copy of the engine in the store and decides whether the running build may
 * replace the one already there. AgentCopyAction goes from the cheapest question to the dearest:
 * same path, same bytes, then the version the stored copy prints when run, which ReplaceAgentCopy
 * compares by build number. It only returns a decision; InstallStoreCopy does the work, writing
 * the new file through InstallBinaryAt and then bringing the access record into line with it.
 */
#include "agent/agent_copy.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "agent/access.h"
#include "agent/config.h"
#include "cli/process.h"
#include "cli/text.h"
#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"
#include "fmt/format.h"
#include "proc/spawn.h"

namespace brevane::agent {
namespace {

// Makes dir and any missing parents, each 0700.
Status MakeDir(const std::string& dir) {
  // Each prefix that ends before a slash, then the whole path: /a/b gives /a and /a/b. Starting at
  // 1 keeps the leading slash from giving an empty prefix.
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    // A folder that already exists passes and keeps the mode it has.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return FailErrno(errno, "mkdir " + part);
    }
  }
  return {};
}

// Fills block from fd, short only at the end of the file; the bytes read.
Result<std::size_t> ReadBlock(int fd, std::vector<char>& block,
                              const std::string& path) {
  std::size_t got = 0;
  // One read may return less than was asked for. Filling the block keeps the two files of SameFile
  // in step, so their counts can be compared.
  while (got < block.size()) {
    const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno(errno, "read " + path);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

Result<std::string> BinaryPath() {
  auto dir = Dir();
  if (!dir) return std::unexpected(dir.error());
  return AgentCopyPath(*dir);
}

Result<std::string> SelfExe() { return proc::SelfExe(); }

std::string VersionText() {
  return fmt::format("brevane {} ({})", cli::kVersion, cli::kBuild);
}

Result<bool> SameFile(const std::string& a, const std::string& b) {
  // A block at a time, not each file whole: the files are engine binaries,
  // and a sanitized build's is a few hundred megabytes.
  struct stat sa {};
  struct stat sb {};
  auto opened_a = files::OpenOwnFile(a, &sa);
  if (!opened_a) return std::unexpected(opened_a.error());
  const files::Fd fa(*opened_a);
  auto opened_b = files::OpenOwnFile(b, &sb);
  if (!opened_b) return std::unexpected(opened_b.error());
  const files::Fd fb(*opened_b);
  // Files of different sizes cannot be equal, which spares reading them.
  if (sa.st_size != sb.st_size) return false;
  // Blocks of 65,536 bytes: a file of 200,000 takes three full ones and one of 3,392, and a
  // further read of 0 ends the loop.
  std::vector<char> x(1 << 16);
  std::vector<char> y(x.size());
  for (;;) {
    auto n = ReadBlock(fa.get(), x, a);
    if (!n) return std::unexpected(n.error());
    auto m = ReadBlock(fb.get(), y, b);
    if (!m) return std::unexpected(m.error());
    // The counts are compared although the sizes matched, because a file can change after it was
    // opened. Once they agree, a count of zero means that both files ended together with all
    // earlier blocks equal.
    if (*n != *m || std::memcmp(x.data(), y.data(), *n) != 0) return false;
    if (*n == 0) return true;
  }
}

Status InstallBinaryAt(const std::string& source, const std::string& dest,
                       int mode) {
  const std::string dir = files::DirName(dest);
  if (Status s = MakeDir(dir); !s) return s;
  // Opened before the temporary file is made, so a missing source creates none.
  files::Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return FailErrno(errno, "open " + source);
  // Made in the destination's own folder because a rename cannot cross file systems. Mode 0600
  // holds while the bytes are written; the final mode comes with Publish.
  auto tmp = files::TempFile::Create(dir, ".brevane-", 0600);
  if (!tmp) return std::unexpected(tmp.error());
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno(errno, "read " + source);
    if (n == 0) break;
    if (Status s = tmp->WriteAll(buf, static_cast<std::size_t>(n)); !s)
      return s;
  }
  // The bytes must reach the disk before the name does, or a crash could leave dest naming an
  // incomplete file.
  if (Status s = tmp->Sync(); !s) return s;
  return tmp->Publish(dest, mode);
}

Status InstallStoreCopy(const std::string& source) {
  auto dir = Dir();
  if (!dir) return std::unexpected(dir.error());
  if (Status s = MakeDir(*dir); !s) return s;
  const std::string copy = AgentCopyPath(*dir);
  if (Status s = InstallBinaryAt(source, copy); !s) return s;
  // Has to follow the installation, since it compares the record with the copy now in place. An
  // error from here is returned with the new copy already installed.
  return CarryAccess(*dir, copy);
}

Result<std::string> StoredVersion(const std::string& copy,
                                  const proc::Runner& run) {
  const Error base("couldn't run it to check its version");
  std::chrono::milliseconds last{0};
  // Only a timeout leads to the second, longer try; every other outcome returns from the first.
  for (auto limit :
       {std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)}) {
    last = limit;
    auto r = run(
        {.argv = {copy, "--version"}, .limit = limit, .max_output = 64 << 10});
    if (!r) {
      // The empty text makes ReplaceAgentCopy answer true, so a file the system cannot start gets
      // replaced, while other failures to start keep the copy.
      if (r.error().sys_errno() == ENOEXEC) return std::string();
      return Fail(fmt::format("{}: {}", base.message(), r.error().message()));
    }
    if (r->timed_out) continue;
    if (r->exited && r->code == 0 && cli::matchVersionPattern(r->out)) {
      return r->out;
    }
    if (r->exited) {
      const std::string all = r->out + r->err;
      // Usage text marks an older build only without signs of a crash, as a crashing program may
      // print both.
      if (all.find("usage: brevane") != std::string::npos &&
          all.find("panic:") == std::string::npos &&
          all.find("fatal error:") == std::string::npos) {
        return std::string();
      }
      const std::string first_err = r->err.substr(0, r->err.find('\n'));
      std::string shown(cli::TrimSpace(first_err + r->out));
      if (shown.empty()) shown = "no output";
      return Fail(fmt::format("{}: it ran but printed no version ({})",
                              base.message(), shown));
    }
    // Neither timed out nor exited, so a signal ended it.
    return Fail(fmt::format("{}: signal {}", base.message(), r->signal));
  }
  return Fail(
      fmt::format("{}: no answer in {}s", base.message(), last.count() / 1000));
}

bool ReplaceAgentCopy(std::string_view this_build, const std::string& stored,
                      bool read_failed) {
  if (read_failed) return false;
  auto build = cli::matchVersionPattern(stored);
  // Text without a build number, the empty text included, counts as older.
  if (!build) return true;
  char* end = nullptr;
  const std::string mine(this_build);
  // strtoull sets errno on overflow but does not clear it on success, so an earlier value would
  // look like a failure.
  errno = 0;
  const unsigned long long a = std::strtoull(mine.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || mine.empty()) return true;
  const unsigned long long b = std::strtoull(build->c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || build->empty()) return true;
  // Compared as numbers, because as text 99 would come after 100. Equal builds replace too, which
  // lets a rebuilt engine with the same number take effect.
  return a >= b;
}

std::string KeptLine(const std::string& copy, const std::string& stored,
                     const Error* error) {
  if (error != nullptr) {
    return fmt::format("Kept {}: {} (this binary is {})", copy,
                       error->message(), VersionText());
  }
  return fmt::format("Kept {} ({}): it is newer than this binary ({})", copy,
                     cli::TrimSpace(stored), VersionText());
}

CopyAction AgentCopyAction(const std::string& self, const std::string& copy,
                           const proc::Runner& run) {
  if (self == copy) return {};
  auto same = SameFile(self, copy);
  // Covers a copy that does not exist yet: a comparison that fails leads to replacement.
  if (!same) return {true, ""};
  if (*same) return {};
  auto stored = StoredVersion(copy, run);
  // A copy whose version could not be read might be newer, so it stays and the line says why.
  if (!stored) return {false, KeptLine(copy, "", &stored.error())};
  if (ReplaceAgentCopy(cli::kBuild, *stored, false)) return {true, ""};
  return {false, KeptLine(copy, *stored, nullptr)};
}

}  // namespace brevane::agent
