// Advice from plain facts: a few words that say what a directory is, how
// to clear a known cache and what that costs, and which wins brief
// recommends. Nothing here touches the disk, opens an index or starts a
// process: the functions work on path texts, index flags and values
// handed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevane::report {

// What a directory is ("Go build cache", "git worktree", "VM disk image",
// ...), or the empty text when no rule knows it. home is the user's home;
// build_cache and module_cache are the agent's cached gocache and
// gomodcache folders, or empty. flags are the directory's index flags (0
// when its record could not be read).
std::string Label(std::string_view path, std::uint64_t flags,
                  std::string_view home, std::string_view build_cache,
                  std::string_view module_cache);

// An element of the path is a virtual machine's disk or bundle.
bool vmDisk(std::string_view path);
// The path lies in a temporary folder.
bool tempDir(std::string_view path);

struct ReclaimMethod {
  std::string What;    // what the location is
  std::string Method;  // how to reclaim it
  std::string Note;    // what clearing it costs
};

// The method for a named location's key; false for an unknown key.
std::pair<ReclaimMethod, bool> Reclaim(std::string_view key);

}  // namespace brevane::report
