/*
 * Forks and execs a program with prepared argument and environment arrays, collects what it
 * prints, then reaps it. RunEngine only puts the engine's path in front and hands over to
 * RunProgram. Output is drained before waitpid, since a child blocked on a full pipe would never
 * exit. Failed pipes or forks abort the caller, while a child that cannot start exits with 127.
 */
#include "run_engine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace brevane::e2e {
namespace {

std::vector<std::string> ChildEnvironment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    // A changed name is dropped even if it is set again below, so the child never gets two entries
    // for it.
    if (!changes.contains(name)) env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The result points into strings, which must outlive it unchanged; execve needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> ptrs;
  for (std::string& s : strings) ptrs.push_back(s.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

// Reads both pipes until both are closed, so neither child stream blocks.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative fd, and a hangup sets revents unasked, so testing for nonzero lets
      // read find the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

Outcome RunEngine(const std::vector<std::string>& args, const EnvChanges& env) {
  std::vector<std::string> argv_strings{BREVANE_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  return RunProgram(argv_strings, env);
}

Outcome RunProgram(std::vector<std::string> argv_strings,
                   const EnvChanges& env) {
  // Allocated before the fork, leaving the child only system calls to make.
  std::vector<std::string> env_strings = ChildEnvironment(env);
  std::vector<char*> argv = Pointers(argv_strings);
  std::vector<char*> envp = Pointers(env_strings);

  int out_pipe[2];
  int err_pipe[2];
  // Exec closes these descriptors, but the dup2 copies at 1 and 2 stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    std::abort();
  }
  pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 ||
        ::dup2(err_pipe[1], 2) < 0) {
      ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Had the parent kept its write ends, Drain would never see end of file.
  Outcome outcome;
  Drain(out_pipe[0], err_pipe[0], outcome.out, outcome.err);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    outcome.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    // SIGKILL, signal 9, gives 137.
    outcome.status = 128 + WTERMSIG(wstatus);
  }
  return outcome;
}

}  // namespace brevane::e2e
