// One process's facts from the kernel's process table (/proc): its short
// command name, start time and arguments; and the current user's
// processes of one name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "proc/start_time.h"

namespace brevane::proc {

struct Info {
  int PID = 0;
  std::string Name;  // the kernel's command name, at most 15 bytes here
  Micros Start{};    // see StartTime
  std::vector<std::string> Args;  // program name first; empty if unreadable
  // The real user id ("Uid:" of /proc/<pid>/status); -1 when unreadable.
  long long UID = -1;
};

// "no such process". Recognised by identity.
const Error& ErrNoSuchProcess();

// The facts of one process; ErrNoSuchProcess when it does not exist (or
// ended while it was read).
Result<Info> Get(int pid);

// The processes of this user (their effective user id is this process's
// real one) whose command name equals `name` exactly, in id order. Never
// fails: unreadable processes are left out.
std::vector<Info> Named(std::string_view name);

// The real user id in the text of /proc/<pid>/status; -1 when missing.
long long RealUID(std::string_view status);

// The arguments in the text of /proc/<pid>/cmdline: strings each ending at
// a zero byte, the last possibly at the end of the data. Empty data (a
// kernel thread, a zombie) gives no arguments.
std::vector<std::string> ParseArgs(std::string_view cmdline);

}  // namespace brevane::proc
