// The privacy policy of one scan root: the scan command's flags and the
// agent's settings turned into what the scan may open.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "errors/error.h"
#include "protect/aliases.h"

namespace brevane::protect {

struct Policy {
  std::string Home;             // empty when the home folder cannot be found
  bool FullDiskAccess = false;  // false when the probe did not run or answer
  bool IncludeProtected = false;
  // Absolute, cleaned kTCC folders the scan may open without Full Disk
  // Access.
  std::vector<std::string> Allow;

  // The rules of rules.h for this policy, by path text and also by disk
  // identity, so that a root reaching a protected folder under another name
  // (a bind mount, a symbolic link in a parent) is held to the same rules.
  std::string Refused(const std::string& path) const;
  bool Touches(const std::string& root) const;
  // The folders a scan of root leaves out (absolute); empty when the root
  // touches no protected folder.
  std::vector<std::string> Excludes(const std::string& root) const;

  // FindAliases of each path asked so far: one command asks the same
  // question several times, and each answer reads the mount table and
  // looks up every protected folder.
  const std::vector<Alias>& AliasesOf(const std::string& path) const;
  mutable std::map<std::string, std::vector<Alias>> aliases;
};

// The policy of a scan root. include_protected is the scan's flag (the
// agent's includeProtected setting applies when it is unset);
// probe_when_touching asks for the Full Disk Access probe also when the root
// only contains protected folders. A bad allow entry or a refused root is an
// error with exit status 2.
Result<Policy> PolicyFor(const std::string& root, bool include_protected,
                         bool probe_when_touching,
                         const std::vector<std::string>& allow);

}  // namespace brevane::protect
