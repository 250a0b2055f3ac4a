// `query fixture`: a tree of one root, or of the whole disk, with the
// status facts the app shows beside it, in the form of the app's off-screen
// fixture files: every machine-specific identity (file ids, creation times,
// index paths) removed so the document is the same on any machine.
#pragma once

#include <nlohmann/json.hpp>

#include "errors/error.h"
#include "serve/request.h"
#include "serve/server.h"

namespace brevane::cmd {

// The fixture of the request's root; prints it as one JSON line.
Status queryFixture(serve::Server& s, const serve::Request& req);
// The fixture of the whole disk (as query disk); prints it as one line.
Status queryDiskFixture(serve::Server& s, const serve::Request& req);

// Removes fid, crtime and growth_base.index from a node and its children.
void stripIdentity(nlohmann::json& value);

}  // namespace brevane::cmd
