// brevane-recorder: records the file-system event journal that incremental
// rescans replay (see recorder/recorder.h). Runs until SIGTERM or SIGINT.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/events.h"
#include "cli/flags.h"
#include "recorder/owner.h"
#include "recorder/recorder.h"
#include "recorder/unit.h"

namespace {

using namespace brevane;

// How the system unit names the store's owner: by name when it is a plain
// one, else by number; nobody for a store of root's.
std::string UnitUser(const std::string& home) {
  if (home.empty()) return "";
  // An owner that can't be read gives the same empty result as root, so the unit then names no
  // user.
  auto owner = recorder::OwnerOf(home);
  if (!owner || owner->uid == 0) return "";
  const std::string& n = owner->name;
  // Anything outside this set, or a leading dash, falls back to the number: a user "a b" with uid
  // 1001 becomes "1001".
  const bool plain = !n.empty() && n[0] != '-' &&
                     n.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                         "0123456789._-") == std::string::npos;
  return plain ? n : std::to_string(owner->uid);
}

// The running program's own path, for the unit's ExecStart; empty when the link can't be read.
std::string SelfPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no terminating zero, so the length has to come from its return value.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

// Parses and checks the flags, then either prints the unit or takes on the store owner's identity,
// sets up the stop signals and records until Run returns. Exits with 0 for help, a printed unit or
// a normal end, 2 for bad arguments or a unit that can't be written, and 1 for a failure while
// starting or recording.
int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  recorder::Options opt;
  std::chrono::nanoseconds flush{}, roots{};
  std::uint64_t max_journal = 0;
  bool unit = false, system = false;
  std::string home;
  cli::FlagSet flags("brevane-recorder");
  flags.String(&opt.Backend, "backend", "auto",
               "how to watch: `auto`, fanotify or inotify");
  flags.Duration(&flush, "flush-interval", std::chrono::seconds(1),
                 "append the changes seen at most this often");
  flags.Duration(&roots, "roots-interval", std::chrono::seconds(2),
                 "read the store's indexed roots again this often");
  // The default is 64 shifted left by 20 bits: 67,108,864 bytes, or 64 MiB.
  flags.Uint64(&max_journal, "max-journal", 64ull << 20,
               "trim a device's journal past this many `bytes`");
  std::uint64_t max_watches = 0;
  flags.Uint64(&max_watches, "max-watches", 0,
               "inotify: use at most this many watches (0: the system's "
               "limit)");
  flags.Bool(&unit, "unit", false, "print the systemd unit and exit");
  flags.Bool(&system, "system", false, "with -unit: a system service");
  flags.String(&home, "home", "",
               "with -unit: the store `path` the unit records into");
  if (Status s = flags.Parse(args); !s) {
    return s.error().Is(cli::HelpRequested()) ? 0 : 2;
  }
  // Parse accepts any well-formed value, so the rules are applied here: no stray arguments, a
  // known backend, intervals above zero and a journal limit of at least 4096 bytes.
  if (!flags.Args().empty() ||
      (opt.Backend != "auto" && opt.Backend != "fanotify" &&
       opt.Backend != "inotify") ||
      flush.count() <= 0 || roots.count() <= 0 || max_journal < 4096) {
    std::fprintf(stderr,
                 "usage: brevane-recorder [-backend auto|fanotify|inotify] "
                 "[-flush-interval d] [-roots-interval d] [-max-journal n] "
                 "[-unit [-system] [-home path]]\n");
    return 2;
  }
  // Handled before the journal folder is looked up, so printing a unit neither switches user nor
  // starts a watcher.
  if (unit) {
    auto text = recorder::UnitText(SelfPath(), system, home,
                                   system ? UnitUser(home) : "");
    if (!text) {
      std::fprintf(stderr, "brevane-recorder: %s\n",
                   text.error().message().c_str());
      return 2;
    }
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  // Comes before Run, so that recording already happens under the owner's uid. Without a journal
  // folder the step is passed over and Run goes ahead.
  if (auto dir = bridge::EventJournalDir()) {
    auto became = recorder::BecomeOwnerOf(*dir);
    if (!became) {
      std::fprintf(stderr,
                   "brevane-recorder: can't run as the owner of %s: %s\n",
                   dir->c_str(), became.error().message().c_str());
      return 1;
    }
    // True only when the identity was really switched, so getuid below already gives the new uid.
    if (*became) {
      std::fprintf(stderr,
                   "brevane-recorder: running as uid %u, the owner of %s, "
                   "with CAP_SYS_ADMIN and CAP_DAC_READ_SEARCH\n",
                   static_cast<unsigned>(::getuid()), dir->c_str());
    }
  }
  opt.FlushEvery = std::chrono::duration_cast<std::chrono::milliseconds>(flush);
  opt.RootsEvery = std::chrono::duration_cast<std::chrono::milliseconds>(roots);
  opt.MaxJournalBytes = max_journal;
  opt.MaxWatches = static_cast<std::size_t>(max_watches);
  opt.Log = [](const std::string& line) {
    std::fprintf(stderr, "brevane-recorder: %s\n", line.c_str());
  };

  // The signals must be blocked before they can be read from the descriptor; otherwise their
  // default action would end the process at once. Threads started later inherit this mask, so none
  // of them takes the signal either.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  const int sfd = ::signalfd(-1, &stop, SFD_CLOEXEC);
  if (sfd < 0) {
    std::perror("brevane-recorder: signalfd");
    return 1;
  }
  // Run gets the descriptor to learn of a stop signal. An error exits with 1, which a unit with
  // Restart=on-failure answers by starting the recorder again.
  Status s = recorder::Run(opt, sfd);
  if (!s) {
    std::fprintf(stderr, "brevane-recorder: %s\n", s.error().message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
