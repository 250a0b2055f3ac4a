// Who the recorder runs as. The journal lives in a user's store, and that
// user's scans read it and that user's own recorder takes it over; so it
// must belong to the store's owner whoever starts the recorder. A recorder
// started as root for another user's store (a system service, or by hand
// with sudo) becomes that user and keeps only the two capabilities
// fanotify needs: CAP_SYS_ADMIN for file-system marks and
// CAP_DAC_READ_SEARCH to open the folder handles its events carry.
#pragma once

#include <sys/types.h>

#include <string>

#include "errors/error.h"

namespace brevane::recorder {

struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;  // empty when the uid has no name
};

// The owner of path, or of its nearest existing parent folder.
Result<Owner> OwnerOf(const std::string& path);

// Run as root for a folder owned by another user: becomes that user with
// the two capabilities in effect (and inherited by nothing it starts).
// Returns whether it switched; an error leaves the process as it was only
// when nothing was changed yet, so the caller must stop on any error.
Result<bool> BecomeOwnerOf(const std::string& dir);

}  // namespace brevane::recorder
