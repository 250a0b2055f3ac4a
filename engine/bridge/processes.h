// The processes of the system and where they work, read from /proc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::bridge {

struct Process {
  int PID = 0;
  std::string Name;  // the kernel's command name; empty when unreadable
  std::string Cwd;   // the working directory
};

// Every process whose working directory can be read, in the order the
// system lists them (ascending ids). Only listing the ids can fail.
Result<std::vector<Process>> Processes();

// The processes whose working directory is the folder or lies under it.
// Trailing "/" of the folder are removed, so "/" gives every process.
Result<std::vector<Process>> ProcessesUnder(std::string_view folder);

// Leaves out this process and every process descending from it (the
// children it started, such as a git probe, and theirs): they work where
// this process asked them to, not on the user's behalf.
void LeaveOutOwn(std::vector<Process>& list);

// Whether pid is this process or descends from it, following the parent
// ids of /proc/<pid>/stat. A process that ends while it is read is not
// ours.
bool OwnProcess(int pid);

// The parent id in the text of /proc/<pid>/stat; -1 when it is missing.
int ParentPID(std::string_view stat);

// Whether `cwd` is `prefix` or lies under it ("" matches everything).
bool WorksUnder(std::string_view cwd, std::string_view prefix);

// The native calls: the number of process ids (at most n are stored) or
// the negated error number; and a process's working directory and name
// into a caller's buffer (0 or an error number).
int bv_list_pids(std::int32_t* pids, int n);
int bv_pid_cwd(int pid, char* buf, std::size_t size);
int bv_pid_name(int pid, char* buf, std::size_t size);

}  // namespace brevane::bridge
